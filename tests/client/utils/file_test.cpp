#include "utils/file.h"

#include <gtest/gtest.h>

#include "client/temp_dir.h"

namespace client::utils {
namespace {

using FileTest = TempDirTest;

TEST_F(FileTest, SafeCreateDirMakesOneLevelOnly) {
  const auto missingParent = (dir_ / "a" / "b").string();
  EXPECT_FALSE(SafeCreateDir(missingParent).has_value());
  EXPECT_FALSE(PathExists((dir_ / "a").string()));
  EXPECT_TRUE(SafeCreateDir((dir_ / "a").string()).has_value());
  EXPECT_TRUE(PathExists((dir_ / "a").string()));
  EXPECT_TRUE(SafeCreateDir((dir_ / "a").string()).has_value());
}

}  // namespace
}  // namespace client::utils
