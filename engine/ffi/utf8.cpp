#include "ffi/utf8.h"

#include <utility>

namespace ffi::utf8 {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the sequence at bytes[at] and whether it is complete; an
// incomplete one is as long as its longest well-formed prefix (at least 1).
struct Sequence {
  size_t length;
  bool complete;
};

Sequence sequence_at(std::span<const uint8_t> bytes, size_t at) {
  const uint8_t lead = bytes[at];
  if (lead < 0x80) return {1, true};
  size_t continuation = 0;
  uint8_t second_low = 0x80;
  uint8_t second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation = 2;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation = 3;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return {1, false};
  }
  size_t length = 1;
  for (; length <= continuation; ++length) {
    if (at + length >= bytes.size()) return {length, false};
    const uint8_t byte = bytes[at + length];
    const uint8_t low = length == 1 ? second_low : uint8_t{0x80};
    const uint8_t high = length == 1 ? second_high : uint8_t{0xBF};
    if (byte < low || byte > high) return {length, false};
  }
  return {length, true};
}

// The code point of the well-formed sequence at text[at], and its length.
std::pair<char32_t, size_t> decode_at(std::string_view text, size_t at) {
  const auto lead = static_cast<uint8_t>(text[at]);
  const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t point = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length && at + i < text.size(); ++i) {
    point = (point << 6) | (static_cast<uint8_t>(text[at + i]) & 0x3F);
  }
  return {point, length};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_blank(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const auto [point, length] = decode_at(text, at);
    if (!is_white_space(point)) return false;
    at += length;
  }
  return true;
}

bool is_valid(std::span<const uint8_t> bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const Sequence sequence = sequence_at(bytes, at);
    if (!sequence.complete) return false;
    at += sequence.length;
  }
  return true;
}

std::string from_lossy(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    const Sequence sequence = sequence_at(bytes, at);
    if (sequence.complete) {
      text.append(reinterpret_cast<const char*>(bytes.data() + at), sequence.length);
    } else {
      text.append(kReplacement);
    }
    at += sequence.length;
  }
  return text;
}

std::string from_lossy(const char* bytes, uint64_t length) {
  if (bytes == nullptr) return {};
  return from_lossy(std::span(reinterpret_cast<const uint8_t*>(bytes), length));
}

}  // namespace ffi::utf8
