/*
 * Adds reading from a C pointer and length, and a whitespace test, on top of the shared UTF-8
 * helpers.
 */
#include "ffi/utf8.h"

#include <span>

namespace ffi::utf8 {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_blank(std::string_view text) {
  const std::span bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  for (size_t at = 0; at < bytes.size();) {
    // Advances by each sequence's length and returns false at the first code point outside the
    // set.
    const vm::utf8::Sequence sequence = vm::utf8::sequence_at(bytes, at);
    if (!is_white_space(sequence.point)) return false;
    at += sequence.length;
  }
  return true;
}

std::string from_lossy(const char* bytes, uint64_t length) {
  // A null pointer returns before any span is built, so length is never read.
  if (bytes == nullptr) return {};
  return from_lossy(std::span(reinterpret_cast<const uint8_t*>(bytes), length));
}

}  // namespace ffi::utf8
