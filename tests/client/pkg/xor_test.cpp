/*
 * Checks each XOR path against a plain repeating XOR with a 32-byte key, both into a separate
 * buffer and in place, skipping any path the processor does not support. It also checks that
 * XorAVX256 refuses unequal lengths and repeats a short key.
 */
#include "pkg/xor/xor.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

namespace xr = client::pkg::xor_;
using Bytes = std::vector<std::uint8_t>;
using Path = void (*)(std::span<std::uint8_t>, std::span<const std::uint8_t>, std::span<const std::uint8_t, 32>);

// Wraps XorBytes in the Path signature so the byte routine runs through the same suite.
void BytePath(std::span<std::uint8_t> destination, std::span<const std::uint8_t> source,
              std::span<const std::uint8_t, 32> key) {
  xr::XorBytes(destination, source, key);
}

struct PathCase {
  const char* name;
  Path path;
  bool (*available)();
};

class XorPaths : public ::testing::TestWithParam<PathCase> {};

// 70 bytes: two whole 32-byte blocks (four 16-byte blocks with key halves
// 1, 2, 1, 2) and a 6-byte tail.
TEST_P(XorPaths, GiveThePlainRepeatingXor) {
  if (!GetParam().available()) GTEST_SKIP() << GetParam().name << " is not supported by this processor";
  Bytes key(32);
  std::iota(key.begin(), key.end(), 0x61);
  // At i = 33 the expected byte is source[33] ^ key[1].
  for (size_t length : {0, 5, 16, 32, 48, 70, 4099}) {
    Bytes source(length);
    std::iota(source.begin(), source.end(), 0x07);
    Bytes want(source);
    for (size_t i = 0; i < length; ++i) want[i] ^= key[i % 32];

    // The 0xee fill exposes any byte the path leaves unwritten.
    Bytes destination(length, 0xee);
    GetParam().path(destination, source, std::span<const std::uint8_t, 32>(key));
    EXPECT_EQ(destination, want) << length;
    // Passing source as both spans tests in-place use; want must already be computed.
    GetParam().path(source, source, std::span<const std::uint8_t, 32>(key));
    EXPECT_EQ(source, want) << length << " in place";
  }
}

INSTANTIATE_TEST_SUITE_P(EachPath, XorPaths,
                         ::testing::Values(PathCase{"avx2", xr::avx256_xor, xr::HasAvx2},
                                           PathCase{"avx", xr::avx128_xor, xr::HasAvx},
                                           PathCase{"bytes", BytePath, [] { return true; }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XorAVX256, RefusesUnequalLengths) {
  Bytes destination(4, 0), source(5, 1), key(32, 2);
  auto result = xr::XorAVX256(destination, source, key);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "slices must have equal length");
  // The destination is left untouched after the refusal.
  EXPECT_EQ(destination, Bytes(4, 0));
}

TEST(XorAVX256, AnyKeyLengthRepeats) {
  Bytes source(10, 0), destination(10), key{1, 2, 3};
  ASSERT_TRUE(xr::XorAVX256(destination, source, key).has_value());
  // The zero source makes the output the key pattern itself.
  EXPECT_EQ(destination, (Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3, 1}));
}

}  // namespace
