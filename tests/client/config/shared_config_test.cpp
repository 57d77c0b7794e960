/*
 * Tests SharedConfig as a holder of snapshots. Load hands out a pointer to the current config.
 * Update makes the change on a new snapshot and puts it in place, so a pointer taken earlier still
 * shows the old values. UpdateAndSave also writes the new snapshot to the file the config names.
 */
#include "config/shared_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "client/temp_dir.h"

namespace client::config {
namespace {

TEST(SharedConfigTest, AChangeIsANewSnapshotAndOldOnesStayAsTheyWere) {
  SharedConfig shared;
  const auto before = shared.Load();
  shared.Update([](MiningConfig& c) { c.MinerName = "rig-1"; });
  EXPECT_EQ(before->MinerName, "");
  EXPECT_EQ(shared.Load()->MinerName, "rig-1");
  EXPECT_NE(shared.Load(), before);
}

// Four writers each append 200 times, so any lost update leaves fewer than 800. The reader checks
// that no snapshot it sees ever holds more than that.
TEST(SharedConfigTest, ConcurrentChangesOfDifferentFieldsAreAllKept) {
  SharedConfig shared;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&shared, t] {
      for (int i = 0; i < 200; ++i) shared.Update([&](MiningConfig& c) { c.Path.push_back(std::to_string(t)); });
    });
  }
  std::thread reader([&shared] {
    for (int i = 0; i < 2000; ++i) EXPECT_LE(shared.Load()->Path.size(), 800u);
  });
  for (auto& w : writers) w.join();
  reader.join();
  EXPECT_EQ(shared.Load()->Path.size(), 800u);
}

class SharedConfigSaveTest : public TempDirTest {};

TEST_F(SharedConfigSaveTest, UpdateAndSaveWritesTheNewSnapshotOwnerOnly) {
  MiningConfig initial;
  initial.SetFileName((dir_ / "config.yaml").string());
  SharedConfig shared(initial);
  shared.UpdateAndSave([](MiningConfig& c) { c.Token = "session=abc"; });
  EXPECT_NE(ReadFile(dir_ / "config.yaml").find("token: session=abc"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "config.yaml").c_str(), &info), 0);
  // The saved file holds the token, and only its owner may read or write it: group and other bits
  // are clear.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace client::config
