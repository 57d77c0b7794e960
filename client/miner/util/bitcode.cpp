/*
 * Applies a repeating-key XOR to a frame in place. A key of the vector size goes to the vector XOR
 * routine, and any other key goes to the word loop, which falls back to byte XOR for keys shorter
 * than 8 bytes.
 */
#include "miner/util/bitcode.h"

#include <cstring>

#include "pkg/xor/xor.h"

namespace client::miner::util {

std::span<std::uint8_t> BitCodeC(std::span<std::uint8_t> frame, std::span<const std::uint8_t> key) {
  if (key.size() == pkg::xor_::kVectorKeySize) {
    // Source and destination are one span, so the sizes always agree.
    (void)pkg::xor_::XorAVX256(frame, frame, key);
  } else {
    bitCode64(frame, key);
  }
  return frame;
}

void bitCode64(std::span<std::uint8_t> buffer, std::span<const std::uint8_t> key) {
  const std::size_t key_words = key.size() / 8;
  if (key_words == 0) {
    pkg::xor_::XorBytes(buffer, buffer, key);
    return;
  }
  const std::size_t words = buffer.size() / 8;
  for (std::size_t i = 0; i < words; ++i) {
    std::uint64_t word;
    std::uint64_t key_word;
    // memcpy reads and writes words without alignment or aliasing requirements on the byte
    // buffers.
    std::memcpy(&word, buffer.data() + 8 * i, 8);
    // With a 12-byte key, key_words is 1, so every word uses key[0..7]. The tail byte at index 17
    // then uses key[17 % 12 = 5].
    std::memcpy(&key_word, key.data() + 8 * (i % key_words), 8);
    word ^= key_word;
    std::memcpy(buffer.data() + 8 * i, &word, 8);
  }
  for (std::size_t i = 8 * words; i < buffer.size(); ++i) buffer[i] ^= key[i % key.size()];
}

}  // namespace client::miner::util
