/*
 * Checks that lossy decoding swaps each maximal ill-formed prefix for one replacement sequence,
 * and that the validity check agrees with it, so a byte string counts as valid exactly when lossy
 * decoding gives it back unchanged.
 */
#include "ffi/utf8.h"

#include <gtest/gtest.h>

namespace ffi::utf8 {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedPrefix) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},                          // truncated 4-byte sequence: one replacement
      {"\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: each byte
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    const std::span bytes(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size());
    EXPECT_EQ(from_lossy(bytes), c.out) << c.in;
    // The expected validity is read off the table: any case whose output differs from its input
    // must be reported invalid.
    EXPECT_EQ(is_valid(bytes), c.in == c.out) << c.in;
  }
  // A null pointer with a nonzero length must still yield an empty string.
  EXPECT_EQ(from_lossy(nullptr, 5), "");
}

}  // namespace
}  // namespace ffi::utf8
