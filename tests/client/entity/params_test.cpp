/*
 * Tests Params, a wrapper over a JSON object. Set stores a key as given, but the getters
 * lower-case the key before looking it up. Values are converted leniently: text that does not
 * fully parse gives zero, and a missing key gives an empty or false result. GetObject returns a
 * nested object as Params, and GetHeaders fails with "no data" until SetHeaders is called.
 * MarshalJSON leaves out the key "_t", and once a body is set it returns that body unchanged.
 */
#include "entity/params.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using client::entity::Params;
using nlohmann::json;

TEST(Params, GettersLowerCaseTheKey) {
  Params params;
  params.Set("name", "lower");
  params.Set("Upper", "capital");
  EXPECT_EQ(params.GetString("Name"), "lower");
  // "Upper" was stored with its capital, and the lookup key is lower-cased to "upper", so it is
  // never found.
  EXPECT_EQ(params.GetString("Upper"), "");
  EXPECT_EQ(params.GetString("missing"), "");
}

TEST(Params, GettersConvertLeniently) {
  Params params(json{{"text", "42"},      {"bad", "12a"},   {"float", 2.99999999}, {"neg", -2.5},
                     {"big", 18446744073709551615ull}, {"yes", true}, {"one", "1"}, {"two", 2},
                     {"tenth", 0.1},     {"nothing", nullptr}});
  EXPECT_EQ(params.GetInt("text"), 42);
  EXPECT_EQ(params.GetInt("bad"), 0);
  // 2.99999999 gives 3, so the conversion rounds rather than truncates. The text "12a" gives 0
  // because the whole text must be a number.
  EXPECT_EQ(params.GetInt("float"), 3);
  EXPECT_EQ(params.GetInt64("neg"), -2);
  EXPECT_EQ(params.GetUInt64("big"), 18446744073709551615ull);
  // The largest uint64 comes back from GetInt64 as -1, the same 64 bits read as signed.
  EXPECT_EQ(params.GetInt64("big"), -1);
  // A JSON true is not a number to GetInt, but GetString gives "true" and GetBool gives true.
  EXPECT_EQ(params.GetInt("yes"), 0);
  EXPECT_EQ(params.GetUInt64("text"), 42u);
  EXPECT_EQ(params.GetString("two"), "2");
  EXPECT_EQ(params.GetString("tenth"), "0.1");
  EXPECT_EQ(params.GetString("yes"), "true");
  EXPECT_EQ(params.GetString("nothing"), "<nil>");
  EXPECT_TRUE(params.GetBool("yes"));
  // The text "1" counts as true, while the number 2 does not.
  EXPECT_TRUE(params.GetBool("one"));
  EXPECT_FALSE(params.GetBool("two"));
  EXPECT_FALSE(params.GetBool("missing"));
}

TEST(Params, NestedObjectsAndHeaders) {
  Params params(json{{"inner", {{"k", "v"}}}, {"flat", 1}});
  ASSERT_TRUE(params.GetObject("inner").has_value());
  EXPECT_EQ(params.GetObject("inner")->GetString("k"), "v");
  // A value that is not an object gives an empty optional.
  EXPECT_FALSE(params.GetObject("flat").has_value());

  EXPECT_EQ(params.GetHeaders().error(), "no data");
  Params headers;
  headers.Set("x-a", "1");
  params.SetHeaders(headers);
  EXPECT_EQ(params.GetHeaders()->GetString("x-a"), "1");
}

TEST(Params, MarshalSkipsReservedKeysOrGivesTheBody) {
  Params params(json{{"a", 1}, {"_t", 2}});
  EXPECT_EQ(params.MarshalJSON(), R"({"a":1})");
  params.SetBody("[not json\x01");
  // Once a body is set, MarshalJSON returns it as is, without checking that it is JSON.
  EXPECT_EQ(params.MarshalJSON(), "[not json\x01");
  EXPECT_EQ(*params.GetBody(), "[not json\x01");
}

}  // namespace
