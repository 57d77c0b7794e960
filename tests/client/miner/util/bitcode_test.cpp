/*
 * Checks that BitCodeC XORs a frame in place with a key and hands back the same buffer. A 32-byte
 * key repeats byte for byte, other sizes follow whole 8-byte key words with a per-byte tail, and
 * an empty key or frame changes nothing.
 */
#include "miner/util/bitcode.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "pkg/xor/xor.h"

namespace {

using client::miner::util::BitCodeC;
using client::miner::util::bitCode64;
using Bytes = std::vector<std::uint8_t>;

Bytes Counting(size_t n, std::uint8_t first) {
  Bytes bytes(n);
  // The uint8_t counter wraps after 0xff, so long frames cycle through all byte values, and
  // distinct key bytes make any wrong key index show.
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// Frame byte i XORed with the key byte named by keyIndex(i).
template <class KeyIndex>
Bytes Expected(const Bytes& frame, const Bytes& key, KeyIndex keyIndex) {
  Bytes out(frame);
  for (size_t i = 0; i < out.size(); ++i) out[i] ^= key[keyIndex(i)];
  return out;
}

TEST(BitCodeC, ThirtyTwoByteKeyIsPlainRepeatingXor) {
  const Bytes key = Counting(32, 0x40);
  // Lengths just under, at and over one key span (31, 32, 33), several spans, and empty.
  for (size_t length : {0, 1, 31, 32, 33, 70, 1000}) {
    Bytes frame = Counting(length, 0x11);
    Bytes want = Expected(frame, key, [](size_t i) { return i % 32; });
    auto scrambled = BitCodeC(frame, key);
    // The same data pointer shows the scrambling happens in place, with no copy.
    EXPECT_EQ(scrambled.data(), frame.data());
    EXPECT_EQ(frame, want) << length;
  }
}

TEST(BitCodeC, ByteThirtyThreeUsesKeyByteOne) {
  Bytes key(32, 0);
  key[1] = 0xff;
  Bytes frame(40, 0);
  BitCodeC(frame, key);
  // 33 % 32 is 1, so only byte 33 picks up key byte 1's 0xff; byte 32 wraps to key byte 0, which
  // is zero.
  EXPECT_EQ(frame[33], 0xff);
  EXPECT_EQ(frame[32], 0x00);
}

TEST(BitCodeC, ScramblingTwiceRestores) {
  for (size_t key_size : {3, 12, 16, 32}) {
    const Bytes key = Counting(key_size, 0x80);
    const Bytes original = Counting(77, 0);
    Bytes frame = original;
    // Nesting works because BitCodeC returns the frame it was given, and XOR with the same key
    // twice cancels out.
    BitCodeC(BitCodeC(frame, key), key);
    EXPECT_EQ(frame, original) << key_size;
  }
}

TEST(BitCodeC, OtherKeysTakeTheWordPath) {
  const Bytes frame = Counting(20, 0);
  struct Case {
    size_t key_size;
    size_t (*key_index)(size_t);
  };
  // With 16 bytes the key holds two whole words, so whole words and tail together still follow i %
  // 16.
  const Case cases[] = {
      {16, [](size_t i) { return i % 16; }},
      // Whole words use the first 8 key bytes; the tail 16..19 uses i % 12.
      {12, [](size_t i) { return i < 16 ? i % 8 : i % 12; }},
      // No whole key word: every byte uses i % 5.
      {5, [](size_t i) { return i % 5; }},
  };
  for (const Case& c : cases) {
    const Bytes key = Counting(c.key_size, 0xa0);
    Bytes scrambled = frame;
    BitCodeC(scrambled, key);
    EXPECT_EQ(scrambled, Expected(frame, key, c.key_index)) << c.key_size;
  }
}

TEST(BitCodeC, EmptyKeyOrFrameChangesNothing) {
  Bytes frame = Counting(9, 1);
  bitCode64(frame, {});
  EXPECT_EQ(frame, Counting(9, 1));
  Bytes empty;
  EXPECT_TRUE(BitCodeC(empty, Counting(32, 0)).empty());
  EXPECT_TRUE(BitCodeC(empty, Counting(12, 0)).empty());
}

}  // namespace
