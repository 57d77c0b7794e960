/*
 * Checks dotted paths into JSON, where a numeric segment indexes an array and the empty path gives
 * the root. Any path that misses gives nullptr, "" or 0.
 */
#include "utils/json_path.h"

#include <gtest/gtest.h>

namespace client::utils {
namespace {

TEST(JsonPathTest, StepsThroughObjectsAndArrays) {
  const auto root = nlohmann::json::parse(R"({"lines":[{"url":"wss://a"},{"url":7}],"n":{"x":null},"s":"12"})");
  const auto* url = JsonAtPath(root, "lines.0.url");
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(*url, "wss://a");
  EXPECT_EQ(JsonAtPath(root, ""), &root);
  EXPECT_EQ(JsonTextAt(root, "lines.1.url"), "7");
  EXPECT_EQ(JsonIntAt(root, "s"), 12);
  // The misses are an index past the end, a non-numeric or negative index, digits with trailing
  // letters, indexing a string, an absent key and stepping into null.
  for (const char* missing : {"lines.2.url", "lines.x", "lines.-1", "lines.01x", "s.0", "none", "n.x.y"}) {
    EXPECT_EQ(JsonAtPath(root, missing), nullptr) << missing;
    EXPECT_EQ(JsonTextAt(root, missing), "") << missing;
    EXPECT_EQ(JsonIntAt(root, missing), 0) << missing;
  }
  EXPECT_EQ(JsonTextAt(root, "n.x"), "");  // null reads as empty text
}

}  // namespace
}  // namespace client::utils
