#pragma once
// The one reader of UTF-8 in the engine: the sequence that starts at a byte.
// Well-formed means RFC 3629: no overlong forms, no surrogates, nothing past
// U+10FFFF. Its callers decide what an ill-formed sequence means to them: the
// end of a valid prefix (trace names), an error (host texts) or a replacement
// character (texts through the C interface).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vm::utf8 {

struct Sequence {
  enum class Form : uint8_t {
    WellFormed,  // `length` bytes encoding `point`
    IllFormed,   // a well-formed prefix of `length` bytes (at least the lead),
                 // then a byte that cannot follow it, or a lead that starts none
    CutShort,    // a well-formed prefix of `length` bytes, then the end
  };
  Form form;
  uint8_t length;
  char32_t point;  // of a well-formed sequence only
};

// The sequence at bytes[at], at < bytes.size().
Sequence sequence_at(std::span<const uint8_t> bytes, size_t at);

bool is_valid(std::span<const uint8_t> bytes);
// The bytes as text with every ill-formed sequence (each maximal well-formed
// prefix that cannot be completed, or a lone bad byte) replaced by U+FFFD.
std::string from_lossy(std::span<const uint8_t> bytes);

}  // namespace vm::utf8
