// The application run in this process, where the test can ask for the stop
// before the run begins, as a stop signal during start-up does.
#include "program/app_run.h"

#include <gtest/gtest.h>

#include <fstream>

#include "client/temp_dir.h"

namespace client::program {
namespace {

using AppRunTest = TempDirTest;

TEST_F(AppRunTest, AStopAskedForDuringStartUpEndsTheRunBeforeAnyMinerStarts) {
  std::ofstream(dir_ / "config.yaml") << "apiKey: abcd\nlog: {path: '" << (dir_ / "log").string() << "'}\n";
  Flags flags;
  flags.config = (dir_ / "config.yaml").string();
  platform::ProgramStop stop;
  stop.Ask(0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(AppRun("miner", flags, stop), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("**** Miner:"), std::string::npos) << out;
  EXPECT_EQ(out.find("start mining"), std::string::npos) << out;
}

}  // namespace
}  // namespace client::program
