/*
 * Encodes bytes as standard Base64 and decodes it strictly, both through kAlphabet. decode checks
 * the whole text before converting anything, so a failure never yields partial bytes. data_length
 * finds where the "=" run starts, then the group remainder, padding count and unused tail bits are
 * checked.
 */
#include "ffi/base64.h"

#include <array>
#include <string>

namespace ffi::base64 {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kNotInAlphabet = 0xFF;

// Built at compile time. Each alphabet character maps to its 6-bit index; every other byte, '='
// included, maps to kNotInAlphabet.
constexpr std::array<uint8_t, 256> kValues = [] {
  std::array<uint8_t, 256> values{};
  values.fill(kNotInAlphabet);
  for (size_t i = 0; i < kAlphabet.size(); ++i) values[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  return values;
}();

uint8_t value_of(char c) { return kValues[static_cast<uint8_t>(c)]; }

std::string invalid_byte(char c, size_t offset) {
  return "Invalid byte " + std::to_string(static_cast<uint8_t>(c)) + ", offset " + std::to_string(offset) + ".";
}

// Splits the text into data characters and the trailing "=" run, reporting the
// first character that is neither, or a data character after a "=".
std::expected<size_t, std::string> data_length(std::string_view text) {
  // Set at the first '=' only, so the result is the count of data characters.
  size_t first_pad = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      if (first_pad == text.size()) first_pad = i;
      continue;
    }
    if (value_of(c) == kNotInAlphabet) return std::unexpected(invalid_byte(c, i));
    // A data character after padding is reported at the first '=', not at itself: "QQ=A" fails at
    // offset 2.
    if (first_pad != text.size()) return std::unexpected(invalid_byte('=', first_pad));
  }
  return first_pad;
}

}  // namespace

std::string encode(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text.push_back(kAlphabet[(group >> shift) & 63]);
  }
  const size_t rest = bytes.size() - i;
  if (rest == 0) return text;
  // A tail of one byte gives two characters and "==", a tail of two bytes three characters and
  // "=". {0x4D} is group 0x4D0000, indices 19 and 16, giving "TQ==".
  const uint32_t group = uint32_t{bytes[i]} << 16 | (rest == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
  text.push_back(kAlphabet[group >> 18]);
  text.push_back(kAlphabet[(group >> 12) & 63]);
  text.push_back(rest == 2 ? kAlphabet[(group >> 6) & 63] : '=');
  text.push_back('=');
  return text;
}

std::expected<std::vector<uint8_t>, std::string> decode(std::string_view text) {
  const auto data = data_length(text);
  if (!data) return std::unexpected(data.error());
  const size_t data_chars = *data;
  const size_t tail = data_chars % 4;
  // A single character holds only 6 bits, less than one byte.
  if (tail == 1) return std::unexpected(std::string("Encoded text cannot have a 6-bit remainder."));
  const size_t padding = tail == 0 ? 0 : 4 - tail;
  const size_t pad_chars = text.size() - data_chars;
  if (pad_chars > padding) return std::unexpected(invalid_byte('=', data_chars + padding));
  if (pad_chars < padding) return std::unexpected(std::string("Invalid padding"));
  if (tail != 0) {
    const char last = text[data_chars - 1];
    // Two characters carry 12 bits for one byte, leaving the low 4 bits of the last one unused;
    // three carry 18 for two bytes, leaving 2. "QR==" fails because R is 17 and 17 & 0x0F is 1.
    const uint8_t unused_mask = tail == 2 ? 0x0F : 0x03;
    if ((value_of(last) & unused_mask) != 0) {
      return std::unexpected("Invalid last symbol " + std::to_string(static_cast<uint8_t>(last)) + ", offset " +
                             std::to_string(data_chars - 1) + ".");
    }
  }

  std::vector<uint8_t> bytes;
  bytes.reserve((text.size() + 3) / 4 * 3);
  // A byte is taken from just above the bit_count leftover bits whenever 8 are ready. Older bits
  // shifted out of the 32-bit word are never read again.
  uint32_t bits = 0;
  int bit_count = 0;
  for (size_t i = 0; i < data_chars; ++i) {
    bits = bits << 6 | value_of(text[i]);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      bytes.push_back(static_cast<uint8_t>(bits >> bit_count));
    }
  }
  return bytes;
}

}  // namespace ffi::base64
