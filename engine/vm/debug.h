#pragma once
// Debug forms: the structure of a value as text, as in Deterministic(Exit, 0),
// KernelError(None) or MemoryState { pc: false, ... }. One tree renders both
// on one line and in the multi-line form, where each field sits on its own
// line, indented by four spaces per level and followed by ",".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vm::debug {

// A text in double quotes with quotation marks, backslashes and control
// characters escaped by a backslash ("a\"b\n", "\0", "\u{1b}").
std::string quoted_text(std::string_view text);

// A debug form as a tree: a preformatted leaf, a tuple Name(a, b), a record
// Name { a: x, b: y } or a list [x, y].
struct Debug {
  enum class Shape : uint8_t { Leaf, Tuple, Record, List };
  Shape shape;
  std::string name;  // the leaf's text, or the tuple's or record's name
  std::vector<std::pair<std::string, Debug>> fields;  // names only in records

  static Debug leaf(std::string text) { return {Shape::Leaf, std::move(text), {}}; }
  static Debug tuple(std::string name, std::vector<Debug> items);
  static Debug record(std::string name, std::vector<std::pair<std::string, Debug>> fields);
  static Debug list(std::vector<Debug> items);
  // A text in double quotes, escaped.
  static Debug quoted(std::string_view text);
  static Debug bytes(std::span<const uint8_t> bytes);

  std::string render(bool alternate = false) const;
};

}  // namespace vm::debug
