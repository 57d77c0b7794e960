/*
 * Checks QueryEscape: unreserved bytes stay, a space becomes "+", and every other byte, including
 * each byte of a multi-byte UTF-8 character, becomes "%" and two uppercase hex digits.
 */
#include "utils/http_encoding.h"

#include <gtest/gtest.h>

namespace client::utils {
namespace {

TEST(HttpEncoding, QueryEscapeKeepsUnreservedBytesAndWritesSpacesAsPlus) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"v1.0.3_a-b~", "v1.0.3_a-b~"},
      {"a b+c", "a+b%2Bc"},
      {"x=1&y=/?", "x%3D1%26y%3D%2F%3F"},
      {"\xc3\xa9\n", "%C3%A9%0A"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(QueryEscape(text), escaped) << text;
}

}  // namespace
}  // namespace client::utils
