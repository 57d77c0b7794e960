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
  for (const auto& [key, text] : cases) EXPECT_EQ(ToString(ValueFromYaml(node[key])), text) << key;
  EXPECT_TRUE(ValueFromYaml(node["quoted"]).As<std::string>());
  EXPECT_TRUE(ValueFromYaml(node["int"]).As<std::int64_t>());
  EXPECT_TRUE(ValueFromYaml(node["big"]).As<std::uint64_t>());
  EXPECT_TRUE(ValueFromYaml(node["bool"]).As<bool>());
}

TEST(YamlValue, TextsThatWouldReadAsAnotherKindAreQuoted) {
  for (const char* text : {"true", "123", "", "~", "null", "1.5", "yes", "off", ".inf"}) {
    YAML::Emitter out;
    EmitText(out, text);
    EXPECT_EQ(std::string(out.c_str()), std::string("\"") + text + "\"") << text;
    EXPECT_TRUE(ValueFromYaml(YAML::Load(out.c_str())).As<std::string>()) << text;
  }
  YAML::Emitter plain;
  EmitText(plain, "miner-1");
  EXPECT_EQ(std::string(plain.c_str()), "miner-1");
}

TEST(YamlValue, ValuesSurviveAWriteAndRead) {
  const Map map{{"n", std::int64_t{-3}}, {"d", 0.25}, {"t", "007"}, {"b", false}, {"z", Value{}},
                {"l", List{1, "x"}}};
  YAML::Emitter out;
  EmitValue(out, map);
  const Value back = ValueFromYaml(YAML::Load(out.c_str()));
  ASSERT_TRUE(back.As<Map>());
  EXPECT_EQ(back.As<Map>()->ToJson(), map.ToJson());
}

}  // namespace
}  // namespace client::utils
