#include "utils/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace client::utils {
namespace {

struct Record {
  std::string name;
  void FromYaml(const YAML::Node& node) { name = node["name"].as<std::string>(""); }
};

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("file_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
    return (dir_ / name).string();
  }
  std::filesystem::path dir_;
};

TEST_F(FileTest, SafeCreateDirMakesOneLevelOnly) {
  const auto missingParent = (dir_ / "a" / "b").string();
  EXPECT_FALSE(SafeCreateDir(missingParent).has_value());
  EXPECT_FALSE(PathExists((dir_ / "a").string()));
  EXPECT_TRUE(SafeCreateDir((dir_ / "a").string()).has_value());
  EXPECT_TRUE(PathExists((dir_ / "a").string()));
  EXPECT_TRUE(SafeCreateDir((dir_ / "a").string()).has_value());
}

TEST_F(FileTest, LoadConfigFromFileReadsYamlAndNamesParseErrors) {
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
