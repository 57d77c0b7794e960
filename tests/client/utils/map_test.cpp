/*
 * Checks Map, a keyed collection of Value, for its converting getters, copy sharing, JSON output
 * and key joining.
 */
#include <gtest/gtest.h>

#include <limits>

#include "utils/value.h"

namespace client::utils {
namespace {

// 2^40 does not fit GetInt32 and reads as 0, not as a truncated value. A nil value reads as
// "<nil>" but an absent key reads as "".
TEST(Map, GettersConvertAndReadAbsentKeysAsZero) {
  const Map m{{"n", "42"}, {"nil", Value{}}, {"big", std::uint64_t{1} << 40}};
  EXPECT_EQ(m.GetInt("n"), 42);
  EXPECT_EQ(m.GetInt32("big"), 0);
  EXPECT_EQ(m.GetUInt64("big"), std::uint64_t{1} << 40);
  EXPECT_EQ(m.GetUInt32("n"), 42u);
  EXPECT_EQ(m.GetString("n"), "42");
  EXPECT_EQ(m.GetString("nil"), "<nil>");
  EXPECT_EQ(m.GetString("absent"), "");
  EXPECT_EQ(m.GetInt("absent"), 0);
  const Map absent;
  EXPECT_EQ(absent.Size(), 0u);
  EXPECT_EQ(absent.GetString("x"), "");
  EXPECT_EQ(absent.ToJson(), "{}");
}

// Copies of a Map share one set of entries, so b.Set changes a, while ToMap returns an independent
// Entries.
TEST(Map, CopiesShareEntriesAndToMapDoesNot) {
  Map a{{"k", 1}};
  Map b = a;
  Entries copy = a.ToMap();
  b.Set("k", 2);
  EXPECT_EQ(a.GetInt("k"), 2);
  EXPECT_EQ(ToInt(copy["k"]), 1);
}

// Keys are sorted at every level, Bytes become Base64 and a nil Value becomes null. A NaN or
// infinity anywhere, even inside a List, makes the whole result "".
TEST(Map, ToJsonSortsKeysAndRefusesNonFiniteNumbers) {
  const Map m{{"zeta", "z"},
              {"alpha", std::int8_t{-1}},
              {"list", List{1.5, true, Value{}}},
              {"inner", Map{{"y", 1}, {"x", 2}}},
              {"bytes", Bytes{'h', 'i'}}};
  EXPECT_EQ(m.ToJson(),
            R"({"alpha":-1,"bytes":"aGk=","inner":{"x":2,"y":1},"list":[1.5,true,null],"zeta":"z"})");
  EXPECT_EQ((Map{{"x", std::numeric_limits<double>::quiet_NaN()}}.ToJson()), "");
  EXPECT_EQ((Map{{"x", List{std::numeric_limits<float>::infinity()}}}.ToJson()), "");
}

// Pairs are joined as key, separator, value in key order; an empty Map gives "".
TEST(Map, ToKeyJoinsPairs) {
  EXPECT_EQ((Map{{"a", 1}, {"b", "x"}}.ToKey("=", "&")), "a=1&b=x");
  EXPECT_EQ(Map{}.ToKey("=", "&"), "");
}

}  // namespace
}  // namespace client::utils
