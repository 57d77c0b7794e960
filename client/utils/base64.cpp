/*
 * Encodes bytes as padded Base64 in three-byte groups and decodes it strictly. The encoder packs
 * each group into 24 bits and emits four 6-bit indices, then pads a short tail; the decoder checks
 * length and padding, shifts each character's 6 bits into an accumulator and emits a byte whenever
 * eight are ready.
 */
#include "utils/base64.h"

#include "utils/alphabet.h"

namespace client::utils {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const std::array<std::uint8_t, 256> kDecode = AlphabetDecodeTable(kAlphabet);

std::unexpected<std::string> BadInput(std::size_t position) {
  return std::unexpected("invalid Base64 data at byte " + std::to_string(position));
}

}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    out += kAlphabet[group >> 18];
    out += kAlphabet[group >> 12 & 63];
    out += kAlphabet[group >> 6 & 63];
    out += kAlphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  // A tail of one byte gives two characters and "==", a tail of two gives three characters and
  // "=".
  const std::uint32_t group = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
  out += kAlphabet[group >> 18];
  out += kAlphabet[group >> 12 & 63];
  out += rest == 2 ? kAlphabet[group >> 6 & 63] : '=';
  out += '=';
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  return Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::expected<std::vector<std::uint8_t>, std::string> Base64Decode(std::string_view text) {
  // The reported position is the start of the incomplete last group, e.g. 8 for ten characters.
  if (text.size() % 4 != 0) return BadInput(text.size() / 4 * 4);
  std::size_t padding = 0;
  if (text.ends_with("==")) {
    padding = 2;
  } else if (text.ends_with('=')) {
    padding = 1;
  }
  const std::size_t dataChars = text.size() - padding;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int bitCount = 0;
  for (std::size_t i = 0; i < dataChars; ++i) {
    const std::uint8_t value = kDecode[static_cast<unsigned char>(text[i])];
    if (value == kNotInAlphabet) return BadInput(i);
    bits = bits << 6 | value;
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> bitCount));
      // Masking off the emitted byte keeps only the pending low bits, so bits stays small however
      // long the input.
      bits &= (1u << bitCount) - 1;
    }
  }
  // The bits left over after the last whole byte must be zero.
  if (bits != 0) return BadInput(dataChars - 1);
  return out;
}

}  // namespace client::utils
