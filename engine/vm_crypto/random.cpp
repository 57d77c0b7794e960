/*
 * A thread's generator turns an operating-system key and a block counter into a 16-word block with
 * the ChaCha function. It then hands that block out two words at a time. When fewer than two words
 * remain, refill computes the next block. Before doing so, refill fetches a fresh key if none is
 * held yet or if the output since the last key has reached the limit.
 */
#include "vm_crypto/random.h"

#include <sys/random.h>

#include <string.h>

#include <array>
#include <bit>
#include <cerrno>
#include <system_error>

namespace vm_crypto::random {

namespace {

constexpr int kRounds = 12;
// The limit is checked only inside refill, so a key serves 1024 blocks of 64 bytes; the 1025th
// refill rekeys first.
constexpr uint64_t kRekeyAfterBytes = 64 * 1024;

void quarter_round(std::array<uint32_t, 16>& x, int a, int b, int c, int d) {
  x[a] += x[b]; x[d] = std::rotl(x[d] ^ x[a], 16);
  x[c] += x[d]; x[b] = std::rotl(x[b] ^ x[c], 12);
  x[a] += x[b]; x[d] = std::rotl(x[d] ^ x[a], 8);
  x[c] += x[d]; x[b] = std::rotl(x[b] ^ x[c], 7);
}

void fill_from_os(void* buffer, size_t size) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    // getrandom can return fewer bytes than asked, so the loop advances by what arrived and
    // retries after a signal interruption.
    const ssize_t got = getrandom(bytes, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    bytes += got;
    size -= static_cast<size_t>(got);
  }
}

class ChaChaGenerator {
 public:
  ChaChaGenerator() = default;
  ChaChaGenerator(const ChaChaGenerator&) = delete;
  ChaChaGenerator& operator=(const ChaChaGenerator&) = delete;
  ~ChaChaGenerator() {
    explicit_bzero(key_.data(), sizeof(key_));
    explicit_bzero(block_.data(), sizeof(block_));
  }

  uint64_t next() {
    // Blocks hold 16 words and are read in pairs, so each block yields exactly eight values.
    if (index_ + 2 > block_.size()) refill();
    // The lower-indexed word forms the low 32 bits.
    const uint64_t value = uint64_t{block_[index_]} | uint64_t{block_[index_ + 1]} << 32;
    index_ += 2;
    return value;
  }

 private:
  void rekey() {
    fill_from_os(key_.data(), sizeof(key_));
    counter_ = 0;
    bytes_since_rekey_ = 0;
  }

  void refill() {
    if (!keyed_ || bytes_since_rekey_ >= kRekeyAfterBytes) {
      rekey();
      keyed_ = true;
    }
    // "expand 32-byte k", the key, a 64-bit block counter and a zero nonce.
    std::array<uint32_t, 16> state = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    for (size_t i = 0; i < key_.size(); ++i) state[4 + i] = key_[i];
    state[12] = static_cast<uint32_t>(counter_);
    state[13] = static_cast<uint32_t>(counter_ >> 32);
    std::array<uint32_t, 16> x = state;
    // Each pass is one column round and one diagonal round, so 12 rounds take six passes.
    for (int round = 0; round < kRounds; round += 2) {
      quarter_round(x, 0, 4, 8, 12);
      quarter_round(x, 1, 5, 9, 13);
      quarter_round(x, 2, 6, 10, 14);
      quarter_round(x, 3, 7, 11, 15);
      quarter_round(x, 0, 5, 10, 15);
      quarter_round(x, 1, 6, 11, 12);
      quarter_round(x, 2, 7, 8, 13);
      quarter_round(x, 3, 4, 9, 14);
    }
    for (size_t i = 0; i < block_.size(); ++i) block_[i] = x[i] + state[i];
    ++counter_;
    bytes_since_rekey_ += sizeof(block_);
    index_ = 0;
  }

  std::array<uint32_t, 8> key_{};
  std::array<uint32_t, 16> block_{};
  uint64_t counter_ = 0;
  uint64_t bytes_since_rekey_ = 0;
  // Starting past the end marks the block as used up, so the first next() refills and keys.
  size_t index_ = 16;
  bool keyed_ = false;
};

}  // namespace

uint64_t next_u64() {
  thread_local ChaChaGenerator generator;
  return generator.next();
}

}  // namespace vm_crypto::random
