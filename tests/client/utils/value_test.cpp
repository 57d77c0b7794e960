#include "utils/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace client::utils {
namespace {

struct IntCase {
  const char* name;
  Value input;
  std::int64_t toInt;
  std::int32_t toInt32;
  std::uint32_t toUint32;
  std::uint64_t toUint64;
};

TEST(Conversions, FollowTheConversionTable) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const IntCase cases[] = {
      {"int64", std::int64_t{-5}, -5, -5, 0xFFFFFFFBu, 0xFFFFFFFFFFFFFFFBull},
      {"int64 wide", std::int64_t{0x1'0000'0007}, 0x1'0000'0007, 7, 7, 0x1'0000'0007},
      {"uint64 max", std::numeric_limits<std::uint64_t>::max(), -1, -1, 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull},
      {"int32 -1", std::int32_t{-1}, -1, -1, 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull},
      {"uint32 max", std::uint32_t{0xFFFFFFFF}, 0xFFFFFFFF, -1, 0xFFFFFFFFu, 0xFFFFFFFF},
      {"double 2.99999999", 2.99999999, 3, 3, 3, 3},
      {"double -2.5", -2.5, -2, -2, 0xFFFFFFFEu, 0xFFFFFFFFFFFFFFFEull},
      {"double NaN", kNaN, 0, 0, 0, 0},
      {"double 1e300", 1e300, 0, 0, 0, 0},
      {"double 2^40 into int32", 1099511627776.0, 1099511627776, 0, 0, 1099511627776},
      {"double 2^63", 9223372036854775808.0, 0, 0, 0, 9223372036854775808ull},
      {"text -5", "-5", -5, -5, 0, 0},
      {"text +7", "+7", 7, 7, 0, 0},
      {"text 2^31", "2147483648", 2147483648, 0, 2147483648u, 2147483648u},
      {"text 12a", "12a", 0, 0, 0, 0},
      {"text leading space", " 12", 0, 0, 0, 0},
      {"text +-1", "+-1", 0, 0, 0, 0},
      {"text hex", "0x10", 0, 0, 0, 0},
      {"text uint64 max", "18446744073709551615", 0, 0, 0, 18446744073709551615ull},
      {"bool", true, 0, 0, 0, 0},
      {"int8", std::int8_t{5}, 0, 0, 0, 0},
      {"int16", std::int16_t{5}, 0, 0, 0, 0},
      {"uint8", std::uint8_t{5}, 0, 0, 0, 0},
      {"float", 5.0f, 0, 0, 0, 0},
      {"bytes", Bytes{1, 2}, 0, 0, 0, 0},
      {"nil", Value{}, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToInt(c.input), c.toInt);
    EXPECT_EQ(ToInt64(c.input), c.toInt);
    EXPECT_EQ(ToInt32(c.input), c.toInt32);
    EXPECT_EQ(ToUint32(c.input), c.toUint32);
    EXPECT_EQ(ToUint64(c.input), c.toUint64);
  }
}

TEST(Conversions, ToStringWritesEachKind) {
  const std::pair<Value, std::string> cases[] = {
      {"text", "text"},
      {1e21, "1000000000000000000000"},
      {0.1, "0.1"},
      {1000000.0, "1000000"},
      {0.1f, "0.1"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {std::int64_t{-42}, "-42"},
      {std::int8_t{-3}, "-3"},
      {std::uint16_t{65535}, "65535"},
      {true, "true"},
      {Value{}, "<nil>"},
      {Bytes{1, 255}, "[1 255]"},
      {List{1, "a"}, "[1 a]"},
      {Map{{"b", 2}, {"a", "x"}}, "map[a:x b:2]"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(ToString(input), expected);
}

}  // namespace
}  // namespace client::utils
