/*
 * Checks that JsonNestingWithin accepts text whose brackets nest no deeper than the limit and that
 * ParseJsonWithin parses only such text.
 */
#include "utils/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace client::utils {
namespace {

// Each case must pass at its exact depth and fail one below it. Brackets inside strings, even
// after an escaped quote, do not count, and an escaped backslash ends before its closing quote.
TEST(JsonDepthTest, CountsBracketsOutsideStrings) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"1", 0},
      {R"({"a":[1,{"b":2}]})", 3},
      {R"({"a":"[[[[{{{{","b":"\"[[["})", 1},
      {R"(["\\",[]])", 2},
      {std::string(100000, '[') + std::string(100000, ']'), 100000},
  };
  for (const auto& [text, depth] : cases) {
    EXPECT_TRUE(JsonNestingWithin(text, depth)) << text.substr(0, 40);
    if (depth > 0) {
      EXPECT_FALSE(JsonNestingWithin(text, depth - 1)) << text.substr(0, 40);
    }
  }
}

TEST(JsonDepthTest, ParsesOnlyJsonWithinTheLimit) {
  EXPECT_EQ(ParseJsonWithin(R"({"a":[1]})", 2), nlohmann::json::parse(R"({"a":[1]})"));
  EXPECT_TRUE(ParseJsonWithin(R"({"a":[1]})", 1).is_discarded());
  EXPECT_TRUE(ParseJsonWithin("{", 5).is_discarded());
  // A megabyte of open brackets is refused at limit 64, as malformed or over-deep text is, by
  // returning a discarded value.
  EXPECT_TRUE(ParseJsonWithin(std::string(1 << 20, '['), 64).is_discarded());
}

}  // namespace
}  // namespace client::utils
