/*
 * Converts between bytes and Base58 text by reading the input as one big-endian number and
 * rebuilding it in the other base through MultiplyAdd. Leading zero bytes and leading "1"
 * characters bypass the arithmetic and map one to one.
 */
#include "utils/base58.h"

#include <algorithm>

#include "utils/alphabet.h"

namespace client::utils {
namespace {

constexpr char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
const std::array<std::uint8_t, 256> kDecode = AlphabetDecodeTable(kAlphabet);

// Multiplies the little-endian number in `digits` (base `base`) by `factor`
// and adds `carry`, growing it as needed.
void MultiplyAdd(std::vector<std::uint8_t>& digits, std::uint32_t base, std::uint32_t factor, std::uint32_t carry) {
  // Each digit stays below base. Example: digits [1] in base 58 times 256 give carry 256, so the
  // digit becomes 24 and 4 is pushed, making [24, 4].
  for (auto& digit : digits) {
    carry += digit * factor;
    digit = static_cast<std::uint8_t>(carry % base);
    carry /= base;
  }
  for (; carry != 0; carry /= base) digits.push_back(static_cast<std::uint8_t>(carry % base));
}

}  // namespace

std::string Base58Encode(std::span<const std::uint8_t> bytes) {
  const std::size_t zeros = std::ranges::find_if(bytes, [](std::uint8_t b) { return b != 0; }) - bytes.begin();
  std::vector<std::uint8_t> digits;  // base 58, least significant first
  // Reserves about 1.38 base-58 digits per input byte so MultiplyAdd rarely reallocates.
  digits.reserve(bytes.size() * 138 / 100 + 1);
  for (std::size_t i = zeros; i < bytes.size(); ++i) MultiplyAdd(digits, 58, 256, bytes[i]);
  std::string out(zeros, '1');
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) out += kAlphabet[*it];
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> Base58Decode(std::string_view text) {
  // All-"1" text counts wholly as leading zeros, so "111" decodes to three zero bytes and empty
  // text to none.
  const std::size_t ones =
      text.find_first_not_of('1') == std::string_view::npos ? text.size() : text.find_first_not_of('1');
  std::vector<std::uint8_t> bytes;  // base 256, least significant first
  bytes.reserve(text.size() * 733 / 1000 + 1);
  for (std::size_t i = ones; i < text.size(); ++i) {
    const std::uint8_t value = kDecode[static_cast<unsigned char>(text[i])];
    if (value == kNotInAlphabet) return std::unexpected("invalid Base58 character at byte " + std::to_string(i));
    MultiplyAdd(bytes, 256, 58, value);
  }
  std::vector<std::uint8_t> out(ones, 0);
  out.insert(out.end(), bytes.rbegin(), bytes.rend());
  return out;
}

}  // namespace client::utils
