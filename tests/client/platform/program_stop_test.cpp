#include "platform/program_stop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/run.h"

namespace client::platform {
namespace {

TEST(ProgramStop, TheFirstAskGivesTheStatusAndLaterOnesChangeNothing) {
  ProgramStop stop;
  EXPECT_FALSE(stop.Asked());
  std::thread upgrade([&] { EXPECT_TRUE(stop.Ask(1)); });
  EXPECT_EQ(stop.Wait(), 1);
  upgrade.join();
  EXPECT_TRUE(stop.Asked());
  EXPECT_FALSE(stop.Ask(0));
  EXPECT_EQ(stop.Wait(), 1);
}

// The first stop signal asks for the stop with status 0; the next one ends
// the process at once with status 1, the stop not done.
TEST(StopSignalWatchDeathTest, TheFirstSignalAsksForTheStopAndTheNextEndsTheProcessWith1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const sigset_t signals = BlockStopSignals();
        ProgramStop stop;
        const auto watch = StopSignalWatch::Start(signals, stop);
        ::kill(::getpid(), SIGINT);
        if (!watch || stop.Wait() != 0) std::_Exit(3);
        ::kill(::getpid(), SIGTERM);
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::_Exit(4);
      },
      testing::ExitedWithCode(1), "");
}

// Once the watch has ended, a stop signal stays pending: the program whose
// stop is done returns with its own status.
TEST(StopSignalWatchDeathTest, AnEndedWatchTakesNoMoreSignals) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const sigset_t signals = BlockStopSignals();
        ProgramStop stop;
        auto watch = StopSignalWatch::Start(signals, stop);
        if (!watch) std::_Exit(3);
        watch->reset();
        ::kill(::getpid(), SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::_Exit(stop.Ask(0) ? 0 : 5);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace client::platform
