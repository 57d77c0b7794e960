#include "utils/yaml_value.h"

#include <gtest/gtest.h>

#include <cmath>

namespace client::utils {
namespace {

TEST(YamlValue, PlainScalarsResolveAndQuotedOnesStayText) {
  const YAML::Node node = YAML::Load(R"(
text: miner
quoted: "7"
int: -42
big: 18446744073709551615
float: 2.5
exp: 1e3
bool: True
nothing: ~
empty:
list: [1, "a", false]
map: {b: 1}
legacy: yes
dot: .5
inf: -.inf
)");
  const std::pair<const char*, std::string> cases[] = {
      {"text", "miner"}, {"quoted", "7"}, {"int", "-42"}, {"big", "18446744073709551615"}, {"float", "2.5"},
      {"exp", "1000"},   {"bool", "true"}, {"nothing", "<nil>"}, {"empty", "<nil>"}, {"list", "[1 a false]"},
      {"map", "map[b:1]"}, {"legacy", "yes"}, {"dot", "0.5"}, {"inf", "-Inf"},
  };
  for (const auto& [key, text] : cases) EXPECT_EQ(ToString(ValueFromYaml(node[key]).value()), text) << key;
  EXPECT_TRUE(ValueFromYaml(node["quoted"])->As<std::string>());
  EXPECT_TRUE(ValueFromYaml(node["int"])->As<std::int64_t>());
  EXPECT_TRUE(ValueFromYaml(node["big"])->As<std::uint64_t>());
  EXPECT_TRUE(ValueFromYaml(node["bool"])->As<bool>());
}

TEST(YamlValue, TextsThatWouldReadAsAnotherKindAreQuoted) {
  for (const char* text : {"true", "123", "", "~", "null", "1.5", "yes", "off", ".inf"}) {
    YAML::Emitter out;
    ASSERT_TRUE(EmitText(out, text));
    EXPECT_EQ(std::string(out.c_str()), std::string("\"") + text + "\"") << text;
    EXPECT_TRUE(ValueFromYaml(YAML::Load(out.c_str()))->As<std::string>()) << text;
  }
  YAML::Emitter plain;
  ASSERT_TRUE(EmitText(plain, "miner-1"));
  EXPECT_EQ(std::string(plain.c_str()), "miner-1");
}

TEST(YamlValue, ValuesSurviveAWriteAndRead) {
  const Map map{{"n", std::int64_t{-3}}, {"d", 0.25}, {"t", "007"}, {"b", false}, {"z", Value{}},
                {"l", List{1, "x"}}};
  YAML::Emitter out;
  ASSERT_TRUE(EmitValue(out, map));
  const auto back = ValueFromYaml(YAML::Load(out.c_str()));
  ASSERT_TRUE(back && back->As<Map>());
  EXPECT_EQ(back->As<Map>()->ToJson(), map.ToJson());
}

// Eight levels of ten aliases each: 466 bytes that name 10^8 leaves.
std::string AliasBomb() {
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (char level = '1'; level <= '8'; ++level) {
    text.append("a").append(1, level).append(": &a").append(1, level).append(" [");
    for (int i = 0; i < 10; ++i) text.append(i ? ", *a" : "*a").append(1, static_cast<char>(level - 1));
    text.append("]\n");
  }
  return text;
}

TEST(YamlValue, AliasCyclesDeepNestingAndAliasBombsAreRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {"&a {x: *a}", "alias cycle through the node at line 1, column 1"},
      {"{x: &a [*a]}", "alias cycle through the node at line 1, column 5"},
      {"- &a\n  - [*a]\n", "alias cycle through the node at line 1, column 3"},
      {std::string(kMaxYamlDepth + 1, '[') + std::string(kMaxYamlDepth + 1, ']'), "nesting deeper than 64"},
      {AliasBomb(), "aliases expand the value beyond 4194304 bytes"},
  };
  for (const auto& [text, error] : cases) {
    const auto value = ValueFromYaml(YAML::Load(text));
    ASSERT_FALSE(value.has_value()) << text;
    EXPECT_NE(value.error().find(error), std::string::npos) << value.error() << " for " << text;
  }
}

TEST(YamlValue, SharedNodesWithinBoundsExpand) {
  const auto value = ValueFromYaml(YAML::Load("{a: &x [1, {b: 2}], c: *x, d: [*x, *x]}"));
  ASSERT_TRUE(value.has_value()) << value.error();
  EXPECT_EQ(ToString(*value), "map[a:[1 map[b:2]] c:[1 map[b:2]] d:[[1 map[b:2]] [1 map[b:2]]]]");
  const std::string deepest = std::string(kMaxYamlDepth, '[') + std::string(kMaxYamlDepth, ']');
  EXPECT_TRUE(ValueFromYaml(YAML::Load(deepest)).has_value());
}

TEST(YamlValue, TextsPlainYamlCannotHoldAreQuotedAndReadBackTheSame) {
  for (const char* text : {"rig\r", "\rrig", "a\r\nb", "bell\x07", "del\x7f", "next\xc2\x85line", "tab\tin",
                           "emoji \xf0\x9f\x98\x80", "\xef\xbf\xbd"}) {
    YAML::Emitter out;
    out << YAML::BeginMap << YAML::Key << "text" << YAML::Value;
    ASSERT_TRUE(EmitText(out, text)) << text;
    out << YAML::Key << "after" << YAML::Value << 1 << YAML::EndMap;
    const std::string file = std::string(out.c_str()) + "\n";
    EXPECT_EQ(YAML::Load(file)["text"].Scalar(), text) << file;
  }
}

TEST(YamlValue, TextsYamlCannotHoldAreRefusedNotRewritten) {
  const std::pair<const char*, const char*> cases[] = {
      {"bad\xff", "not valid UTF-8 at byte 3"},
      {"\xc0\x80", "not valid UTF-8 at byte 0"},
      {"\xed\xa0\x80", "not valid UTF-8"},  // a surrogate
      {"\xef\xbf\xbe", "U+FFFE"},
      {"x\xef\xbf\xbf", "U+FFFF"},
      {"\xef\xb7\x90", "U+FDD0"},
      {"\xf0\x9f\xbf\xbe", "U+1FFFE"},
  };
  for (const auto& [text, error] : cases) {
    YAML::Emitter out;
    const auto written = EmitText(out, text);
    ASSERT_FALSE(written.has_value()) << text;
    EXPECT_NE(written.error().find(error), std::string::npos) << written.error();
    EXPECT_STREQ(out.c_str(), "");
    EXPECT_FALSE(EmitValue(out, List{"fine", text}).has_value());
  }
}

}  // namespace
}  // namespace client::utils
