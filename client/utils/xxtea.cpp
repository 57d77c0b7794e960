/*
 * Packs bytes little-endian into 32-bit words, appends the plaintext length as one more word and
 * runs the XXTEA rounds over the whole block with the four key words. Decryption reverses the
 * rounds and accepts the recovered last word only when it fits the block with at most three
 * padding bytes. Because encryption always adds the length word, every block has at least two
 * words, as Encipher and Decipher require.
 */
#include "utils/xxtea.h"

#include <algorithm>
#include <cstring>

namespace client::utils {
namespace {

constexpr std::uint32_t kDelta = 0x9e3779b9;

using Words = std::vector<std::uint32_t>;

std::uint32_t LoadLe(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void StoreLe(std::uint32_t word, std::uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

std::array<std::uint32_t, 4> KeyWords(const XxteaKey& key) {
  return {LoadLe(&key[0]), LoadLe(&key[4]), LoadLe(&key[8]), LoadLe(&key[12])};
}

std::uint32_t Mix(std::uint32_t y, std::uint32_t z, std::uint32_t sum, std::uint32_t k) {
  return ((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (k ^ z));
}

// Both directions need at least two words.
void Encipher(Words& v, const std::array<std::uint32_t, 4>& k) {
  const std::size_t n = v.size();
  std::uint32_t z = v[n - 1];
  std::uint32_t sum = 0;
  // Fewer words get more rounds: 2 words give 32 rounds, 3 give 23, and 53 or more give 6.
  for (std::size_t rounds = 6 + 52 / n; rounds > 0; --rounds) {
    sum += kDelta;
    const std::uint32_t e = sum >> 2 & 3;
    for (std::size_t p = 0; p < n; ++p) {
      const std::uint32_t y = v[(p + 1) % n];
      z = v[p] += Mix(y, z, sum, k[(p & 3) ^ e]);
    }
  }
}

void Decipher(Words& v, const std::array<std::uint32_t, 4>& k) {
  const std::size_t n = v.size();
  const std::size_t rounds = 6 + 52 / n;
  std::uint32_t y = v[0];
  // This is the sum the encipher loop reaches after all its rounds, wrapped mod 2^32 like its
  // additions; each round then steps it back by kDelta.
  std::uint32_t sum = static_cast<std::uint32_t>(rounds * kDelta);
  for (std::size_t r = rounds; r > 0; --r) {
    const std::uint32_t e = sum >> 2 & 3;
    for (std::size_t p = n; p-- > 0;) {
      const std::uint32_t z = v[(p + n - 1) % n];
      y = v[p] -= Mix(y, z, sum, k[(p & 3) ^ e]);
    }
    sum -= kDelta;
  }
}

}  // namespace

XxteaKey XxteaKeyFromText(std::string_view text) {
  XxteaKey key{};
  // Key text beyond 16 bytes is ignored.
  std::memcpy(key.data(), text.data(), std::min(text.size(), key.size()));
  return key;
}

std::vector<std::uint8_t> XxteaEncrypt(std::span<const std::uint8_t> plaintext, const XxteaKey& key) {
  if (plaintext.empty()) return {};
  const std::size_t dataWords = (plaintext.size() + 3) / 4;
  Words v(dataWords + 1, 0);
  // Byte i goes to bits 8*(i%4) of word i/4; the words start at zero, so the padding bytes are
  // zeros.
  for (std::size_t i = 0; i < plaintext.size(); ++i) v[i / 4] |= std::uint32_t{plaintext[i]} << (8 * (i % 4));
  v[dataWords] = static_cast<std::uint32_t>(plaintext.size());
  Encipher(v, KeyWords(key));
  std::vector<std::uint8_t> out(4 * v.size());
  for (std::size_t i = 0; i < v.size(); ++i) StoreLe(v[i], &out[4 * i]);
  return out;
}

std::optional<std::vector<std::uint8_t>> XxteaDecrypt(std::span<const std::uint8_t> ciphertext, const XxteaKey& key) {
  if (ciphertext.size() % 4 != 0 || ciphertext.size() < 8) return std::nullopt;
  Words v(ciphertext.size() / 4);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = LoadLe(&ciphertext[4 * i]);
  Decipher(v, KeyWords(key));
  const std::size_t room = 4 * (v.size() - 1);
  const std::size_t length = v.back();
  // Five plaintext bytes make a 12-byte block: room is 8 and the length 5 passes, while a length
  // above 8 or below 5 is refused.
  if (length + 3 < room || length > room) return std::nullopt;
  std::vector<std::uint8_t> out(length);
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(v[i / 4] >> (8 * (i % 4)));
  return out;
}

}  // namespace client::utils
