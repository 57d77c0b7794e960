#include "vm_crypto/blake3.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vm_crypto::blake3 {
namespace {

constexpr size_t kBlockLen = 64;
constexpr size_t kChunkLen = 1024;

enum Flag : uint32_t {
  kChunkStart = 1,
  kChunkEnd = 2,
  kParent = 4,
  kRoot = 8,
};

using Cv = std::array<uint32_t, 8>;      // a chaining value
using Words = std::array<uint32_t, 16>;  // one message block

constexpr Cv kIv = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                    0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

// Message word order of each of the seven rounds: round r + 1 applies the
// fixed permutation to the order of round r.
constexpr std::array<std::array<uint8_t, 16>, 7> kSchedule = [] {
  constexpr std::array<uint8_t, 16> permutation = {2, 6,  3,  10, 7, 0,  4,  13,
                                                   1, 11, 12, 5,  9, 14, 15, 8};
  std::array<std::array<uint8_t, 16>, 7> schedule{};
  for (uint8_t i = 0; i < 16; ++i) schedule[0][i] = i;
  for (size_t r = 1; r < schedule.size(); ++r) {
    for (size_t i = 0; i < 16; ++i) schedule[r][i] = schedule[r - 1][permutation[i]];
  }
  return schedule;
}();

[[gnu::always_inline]] inline void g(Words& v, int a, int b, int c, int d, uint32_t x, uint32_t y) {
  v[a] += v[b] + x;
  v[d] = std::rotr(v[d] ^ v[a], 16);
  v[c] += v[d];
  v[b] = std::rotr(v[b] ^ v[c], 12);
  v[a] += v[b] + y;
  v[d] = std::rotr(v[d] ^ v[a], 8);
  v[c] += v[d];
  v[b] = std::rotr(v[b] ^ v[c], 7);
}

[[gnu::always_inline]] inline void mix_round(Words& v, const Words& m, size_t r) {
  const auto& s = kSchedule[r];
  g(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
  g(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
  g(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
  g(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
  g(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
  g(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
  g(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
  g(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
}

// The compression function; the caller folds the two halves of its result.
Words compress(const Cv& cv, const Words& m, uint64_t counter, uint32_t block_len, uint32_t flags) {
  const auto counter_low = static_cast<uint32_t>(counter);
  const auto counter_high = static_cast<uint32_t>(counter >> 32);
  Words v = {cv[0],  cv[1],  cv[2],  cv[3],  cv[4],       cv[5],        cv[6],     cv[7],
             kIv[0], kIv[1], kIv[2], kIv[3], counter_low, counter_high, block_len, flags};
  // Written out so that every schedule index is a constant.
  mix_round(v, m, 0);
  mix_round(v, m, 1);
  mix_round(v, m, 2);
  mix_round(v, m, 3);
  mix_round(v, m, 4);
  mix_round(v, m, 5);
  mix_round(v, m, 6);
  return v;
}

Cv compress_cv(const Cv& cv, const Words& m, uint64_t counter, uint32_t block_len, uint32_t flags) {
  const Words v = compress(cv, m, counter, block_len, flags);
  Cv out;
  for (size_t i = 0; i < 8; ++i) out[i] = v[i] ^ v[i + 8];
  return out;
}

// Up to 64 bytes as little-endian words, zero-padded.
Words load_block(std::span<const uint8_t> bytes) {
  Words m{};
  if (!bytes.empty()) std::memcpy(m.data(), bytes.data(), bytes.size());
  if constexpr (std::endian::native == std::endian::big) {
    for (auto& word : m) word = std::byteswap(word);
  }
  return m;
}

// The last compression of a node, kept open because only the caller knows
// whether it is the root.
struct Output {
  Cv cv;
  Words block;
  uint64_t counter;
  uint32_t block_len;
  uint32_t flags;
};

Cv chaining_value(const Output& out) {
  return compress_cv(out.cv, out.block, out.counter, out.block_len, out.flags);
}

Digest root_digest(const Output& out) {
  const Words v = compress(out.cv, out.block, 0, out.block_len, out.flags | kRoot);
  Digest digest;
  for (size_t i = 0; i < 8; ++i) {
    const uint32_t word = v[i] ^ v[i + 8];
    for (size_t j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(word >> (8 * j));
  }
  return digest;
}

// One chunk of at most 1024 bytes; only the chunk of an empty input is empty.
Output chunk_output(std::span<const uint8_t> chunk, uint64_t counter) {
  const size_t blocks = chunk.empty() ? 1 : (chunk.size() + kBlockLen - 1) / kBlockLen;
  Cv cv = kIv;
  uint32_t start = kChunkStart;
  for (size_t b = 0; b + 1 < blocks; ++b) {
    cv = compress_cv(cv, load_block(chunk.subspan(b * kBlockLen, kBlockLen)), counter, kBlockLen,
                     start);
    start = 0;
  }
  const auto last = chunk.subspan((blocks - 1) * kBlockLen);
  return Output{cv, load_block(last), counter, static_cast<uint32_t>(last.size()),
                start | kChunkEnd};
}

Output parent_output(const Cv& left, const Cv& right) {
  Words block;
  std::copy(left.begin(), left.end(), block.begin());
  std::copy(right.begin(), right.end(), block.begin() + 8);
  return Output{kIv, block, 0, kBlockLen, kParent};
}

}  // namespace

Digest hash(std::span<const uint8_t> input) {
  const size_t chunks = input.empty() ? 1 : (input.size() + kChunkLen - 1) / kChunkLen;
  // Chaining values of the complete subtrees left of the current chunk, one per
  // set bit of the chunk count: 54 levels cover 2^64 bytes.
  std::array<Cv, 54> stack;
  size_t depth = 0;
  for (size_t i = 0; i + 1 < chunks; ++i) {
    Cv cv = chaining_value(chunk_output(input.subspan(i * kChunkLen, kChunkLen), i));
    for (uint64_t done = i + 1; (done & 1) == 0; done >>= 1) {
      cv = chaining_value(parent_output(stack[--depth], cv));
    }
    stack[depth++] = cv;
  }
  // The last chunk and its ancestors stay open until the root is known.
  Output out = chunk_output(input.subspan((chunks - 1) * kChunkLen), chunks - 1);
  while (depth > 0) out = parent_output(stack[--depth], chaining_value(out));
  return root_digest(out);
}

}  // namespace vm_crypto::blake3
