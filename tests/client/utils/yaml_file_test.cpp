#include "utils/yaml_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "client/temp_dir.h"

namespace client::utils {
namespace {

struct Record {
  std::string name;
  std::expected<void, std::string> FromYaml(const YAML::Node& node) {
    name = node["name"].as<std::string>("");
    return {};
  }
};

class YamlFileTest : public TempDirTest {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
    return (dir_ / name).string();
  }
};

TEST_F(YamlFileTest, LoadConfigFromFileReadsYamlAndNamesParseErrors) {
  Record record;
  ASSERT_TRUE(LoadConfigFromFile(Write("good.yaml", "name: miner-1\n"), record).has_value());
  EXPECT_EQ(record.name, "miner-1");

  const std::string bad = Write("bad.yaml", "name: [unclosed\n");
  auto result = LoadConfigFromFile(bad, record);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("Parser " + bad + " error. ")) << result.error();

  auto missing = LoadConfigFromFile((dir_ / "none.yaml").string(), record);
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace client::utils
