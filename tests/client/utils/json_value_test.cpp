/*
 * Checks how JSON values turn into text and integers.
 */
#include "utils/json_value.h"

#include <gtest/gtest.h>

namespace {

using client::utils::JsonToInt64;
using client::utils::JsonToString;
using client::utils::JsonToUint64;
using nlohmann::json;

// Doubles print in full decimal with no exponent, null prints as "<nil>", strings print without
// quotes and objects print compactly.
TEST(JsonValue, TextFormHasNoExponent) {
  struct Case {
    json value;
    const char* text;
  };
  const Case cases[] = {
      {1e21, "1000000000000000000000"}, {0.1, "0.1"},       {1000000.0, "1000000"},
      {18446744073709551615ull, "18446744073709551615"}, {-7, "-7"},  {"as is", "as is"},
      {false, "false"},                {nullptr, "<nil>"}, {json::object({{"a", 1}}), R"({"a":1})"},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonToString(c.value), c.text) << c.value.dump();
}

// Strings parse with an optional sign but no blank or trailing letters. 2.99999999 reads as 3 and
// -2.5 as -2, so this is not plain truncation. Out-of-range values and booleans give 0, and a
// negative value read as unsigned wraps, so -1 gives ~0.
TEST(JsonValue, IntegersReadLeniently) {
  struct Case {
    json value;
    std::int64_t signed_value;
    std::uint64_t unsigned_value;
  };
  const Case cases[] = {
      {"12a", 0, 0},         {" 5", 0, 0},       {"+5", 5, 0},        {"-5", -5, 0},
      {true, 0, 0},          {2.99999999, 3, 3}, {-2.5, -2, static_cast<std::uint64_t>(-2)},
      {1e300, 0, 0},         {"9223372036854775808", 0, 9223372036854775808ull},
      {-1, -1, ~0ull},       {nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JsonToInt64(c.value), c.signed_value) << c.value.dump();
    EXPECT_EQ(JsonToUint64(c.value), c.unsigned_value) << c.value.dump();
  }
}

}  // namespace
