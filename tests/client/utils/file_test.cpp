/*
 * Exercises SafeCreateDir and ReadRegularFile inside the temporary directory that the TempDirTest
 * fixture provides as dir_. Errors come back as text of the form "<step> <path>: <reason>".
 */
#include "utils/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "client/temp_dir.h"

namespace client::utils {
namespace {

using FileTest = TempDirTest;

// Does not create missing parents, and calling it again on an existing directory still succeeds.
TEST_F(FileTest, SafeCreateDirMakesOneLevelOnly) {
  const auto missingParent = (dir_ / "a" / "b").string();
  EXPECT_FALSE(SafeCreateDir(missingParent).has_value());
  EXPECT_FALSE(PathExists((dir_ / "a").string()));
  EXPECT_TRUE(SafeCreateDir((dir_ / "a").string()).has_value());
  EXPECT_TRUE(PathExists((dir_ / "a").string()));
  EXPECT_TRUE(SafeCreateDir((dir_ / "a").string()).has_value());
}

TEST_F(FileTest, ReadRegularFileReadsUpToItsBoundAndRefusesWhatIsNotARegularFile) {
  const std::string file = (dir_ / "ten").string();
  std::ofstream(file) << "0123456789";
  // The bound is inclusive: a 10-byte file passes with a limit of 10 and fails with 9.
  EXPECT_EQ(ReadRegularFile(file, 10), "0123456789");
  EXPECT_EQ(ReadRegularFile(file, 9).error(), "read " + file + ": more than 9 bytes");

  // A FIFO that nobody writes is refused at once, as a device is.
  const std::string fifo = (dir_ / "fifo").string();
  // Asserted so that the loop below never checks a FIFO that failed to appear.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> refused[] = {
      {fifo, "read " + fifo + ": not a regular file"},
      {"/dev/zero", "read /dev/zero: not a regular file"},
      {dir_.string(), "read " + dir_.string() + ": Is a directory"},
      {file + "-missing", "open " + file + "-missing: No such file or directory"},
  };
  // Non-regular files share one message, while a directory and a missing path carry the system's
  // own error text.
  for (const auto& [path, error] : refused) EXPECT_EQ(ReadRegularFile(path, 1 << 20).error(), error);
}

}  // namespace
}  // namespace client::utils
