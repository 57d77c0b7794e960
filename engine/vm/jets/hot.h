#pragma once
// Hot state: the static jet rows turned into nouns when a context is made. It
// is built once per context and never changes; the warm state reads it.
//
// A jet table is a read-only static array of rows. Each row names an arm by the
// path its core is registered under (root outwards), the axis of the arm's
// formula in the core's battery (1: the whole battery, the arm of a gate) and
// the jet that replaces it:
//
//   inline constexpr HotEntry TABLE[] = {{path<"one add">, 1, jet_add}};
//
// where path<"one add"> is the static path {k138, "one", "add"}.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <span>
#include <string_view>

#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::jets::hot {

// One element of a registration path: a name (a Hoon term such as "add") or a
// (name, version) pair such as the root's [%k 138].
class HotPathElement {
 public:
  // A name; its noun is the atom whose little-endian bytes are the text.
  constexpr HotPathElement(const char* name) : name_text_(name) {}
  constexpr HotPathElement(std::string_view name) : name_text_(name) {}
  // A pair; its noun is the cell [name version].
  static constexpr HotPathElement pair(uint64_t name, uint64_t version) {
    return HotPathElement(name, version);
  }

  constexpr bool is_pair() const { return pair_; }
  constexpr std::string_view name_text() const { return name_text_; }
  constexpr uint64_t pair_name() const { return pair_name_; }
  constexpr uint64_t pair_version() const { return pair_version_; }

  // The element's noun form; fatal "Number is greater than DIRECT_MAX" for a
  // pair number of 2^63 or more.
  noun::Noun to_noun(mem::NockStack& stack) const;

 private:
  constexpr HotPathElement(uint64_t name, uint64_t version)
      : pair_(true), pair_name_(name), pair_version_(version) {}
  bool pair_ = false;
  std::string_view name_text_;
  uint64_t pair_name_ = 0;
  uint64_t pair_version_ = 0;
};

// The first element of every path: the kernel version the tables serve.
inline constexpr HotPathElement k138 = HotPathElement::pair(0x6b, 138);

// The text of a path's names, one space between each, as a template argument.
template <size_t N>
struct PathText {
  constexpr PathText(const char (&text)[N]) { std::copy_n(text, N, chars); }
  char chars[N];
};

namespace detail {

// Character loops rather than string_view searches: these run at compile time
// on the template argument, where the sanitizers' checks are not constant.
template <size_t N>
constexpr size_t name_count(const PathText<N>& text) {
  size_t count = 1;
  for (size_t i = 0; i + 1 < N; ++i) count += text.chars[i] == ' ';
  return count;
}

template <PathText text>
constexpr std::string_view name_at(size_t index) {
  constexpr size_t size = sizeof(text.chars) - 1;
  size_t start = 0;
  for (; index > 0; ++start) index -= text.chars[start] == ' ';
  size_t end = start;
  while (end < size && text.chars[end] != ' ') ++end;
  return std::string_view(text.chars + start, end - start);
}

template <PathText text, size_t... I>
constexpr std::array<HotPathElement, 1 + sizeof...(I)> path_of(std::index_sequence<I...>) {
  return {k138, HotPathElement(name_at<text>(I))...};
}

}  // namespace detail

// The path k138 followed by the space-separated names of `text`, in static
// storage: path<"one two flop"> is {k138, "one", "two", "flop"}.
template <PathText text>
inline constexpr auto path =
    detail::path_of<text>(std::make_index_sequence<detail::name_count(text)>{});

// One row of a jet table.
struct HotEntry {
  std::span<const HotPathElement> path;
  uint64_t axis;  // at most 2^63 - 1
  Jet jet;
};

// One row on the stack: its jet, its path noun (last element first, ending in
// 0) and the arm's axis as an atom.
struct HotNode {
  Jet jet;
  noun::Noun path;
  noun::Noun axis;
  HotNode* next;
};

struct Hot {
  // The rows in reverse order on the current frame: every row is put in front.
  // Fatal "Number is greater than DIRECT_MAX" for an axis or pair number of
  // 2^63 or more.
  static Hot init(mem::NockStack& stack, std::span<const HotEntry> rows);

  // Last row first; null when there are none.
  HotNode* head = nullptr;
};

// The reversed path noun of a row's path: [last ... first 0].
noun::Noun path_noun(mem::NockStack& stack, std::span<const HotPathElement> path);

// Copies the nodes that lie in the top frame, with their nouns, into the frame
// below; stops at the first node lying deeper (all later ones do too).
void preserve(Hot& hot, mem::NockStack& stack);

}  // namespace vm::jets::hot
