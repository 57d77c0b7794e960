/*
 * Decodes one UTF-8 sequence at a time. sequence_at classifies the bytes at a position by its lead
 * byte's entry and checks each continuation. is_valid and from_lossy walk a buffer by the lengths
 * it reports.
 */
#include "vm/utf8.h"

#include <string_view>

namespace vm::utf8 {
namespace {

// What a lead byte starts: how many continuation bytes follow it, and the
// range its first continuation byte must lie in, which shuts out overlong
// forms, surrogates and values past U+10FFFF.
struct Lead {
  uint8_t continuations;
  uint8_t second_low;
  uint8_t second_high;
};

// `continuations` 0 for a byte that starts no sequence above ASCII.
Lead lead_of(uint8_t byte) {
  // E0 and F0 raise the second byte's floor against overlong forms; ED lowers its ceiling against
  // surrogates, and F4 lowers it to stop at U+10FFFF. C0, C1 and F5 up start nothing.
  if (byte >= 0xC2 && byte <= 0xDF) return {1, 0x80, 0xBF};
  if (byte == 0xE0) return {2, 0xA0, 0xBF};
  if (byte == 0xED) return {2, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {2, 0x80, 0xBF};
  if (byte == 0xF0) return {3, 0x90, 0xBF};
  if (byte == 0xF4) return {3, 0x80, 0x8F};
  if (byte >= 0xF1 && byte <= 0xF3) return {3, 0x80, 0xBF};
  return {0, 0, 0};
}

}  // namespace

Sequence sequence_at(std::span<const uint8_t> bytes, size_t at) {
  const uint8_t first = bytes[at];
  if (first < 0x80) return {Sequence::Form::WellFormed, 1, first};
  const Lead lead = lead_of(first);
  if (lead.continuations == 0) return {Sequence::Form::IllFormed, 1, 0};
  // The lead keeps 5, 4 or 3 payload bits. For C3 A9 the point is (0xC3 & 0x1F) << 6 | 0x29, which
  // is 0xE9.
  char32_t point = first & (0x3F >> lead.continuations);
  for (uint8_t length = 1; length <= lead.continuations; ++length) {
    // length counts the bytes present, so E2 82 at the end gives CutShort with length 2.
    if (at + length >= bytes.size()) return {Sequence::Form::CutShort, length, 0};
    const uint8_t byte = bytes[at + length];
    const uint8_t low = length == 1 ? lead.second_low : uint8_t{0x80};
    const uint8_t high = length == 1 ? lead.second_high : uint8_t{0xBF};
    if (byte < low || byte > high) return {Sequence::Form::IllFormed, length, 0};
    point = (point << 6) | (byte & 0x3F);
  }
  return {Sequence::Form::WellFormed, static_cast<uint8_t>(lead.continuations + 1), point};
}

bool is_valid(std::span<const uint8_t> bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const Sequence sequence = sequence_at(bytes, at);
    if (sequence.form != Sequence::Form::WellFormed) return false;
    at += sequence.length;
  }
  return true;
}

std::string from_lossy(std::span<const uint8_t> bytes) {
  constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    const Sequence sequence = sequence_at(bytes, at);
    if (sequence.form == Sequence::Form::WellFormed) {
      text.append(reinterpret_cast<const char*>(bytes.data() + at), sequence.length);
    } else {
      text.append(replacement);
    }
    // Advancing only past the reported prefix makes the byte that broke a sequence be read again
    // as a possible lead.
    at += sequence.length;
  }
  return text;
}

}  // namespace vm::utf8
