// The built miner against the line-list tool's hostile replies: each refused
// list is logged with its reason once a minute, the last one held back is
// logged at the stop, and the list is asked for again less and less often; a
// line whose address does not read is never dialled.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "client/log_lines.h"
#include "client/program/pool_run.h"
#include "client/silent_peer.h"
#include "client/temp_dir.h"

namespace {

using test_support::HasLine;
using test_support::Occurrences;
using test_support::Subprocess;

class HostileLineListTest : public TempDirTest {};

TEST_F(HostileLineListTest, ARefusedListLogsItsReasonOnceAndIsAskedForLessOften) {
  struct Case {
    std::string mode;
    std::string reason;
    std::unique_ptr<Subprocess> lines;
    std::unique_ptr<Subprocess> miner;
  };
  Case cases[] = {{"--malformed", "list is not Base64", nullptr, nullptr},
                  {"--bad-session", "session does not match", nullptr, nullptr}};
  const auto loopbackOnly = test_support::LoopbackOnly();
  for (Case& c : cases) {
    const std::string name = c.mode.substr(2);
    c.lines = test_support::ServeLine(dir_, "ws://127.0.0.1:9", "10000", name + ".yaml",
                                      "log: {path: " + name + "-log}\n", {c.mode});
    ASSERT_TRUE(c.lines->WaitForOutput("\n"));
    c.miner = std::make_unique<Subprocess>(test_support::kMinerProgram,
                                           std::vector<std::string>{"-config=" + name + ".yaml", "-threads", "1"},
                                           dir_, loopbackOnly, dir_ / (name + "-miner"));
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Asked at the first tick, one tick after it and two ticks after that.
    ASSERT_TRUE(c.lines->WaitForOutput("line list: reply 3\n")) << c.miner->Out();
    ASSERT_TRUE(c.miner->WaitForOutput("error=\"" + c.reason + "\"")) << c.miner->Out();
    const std::string log = c.miner->Out();
    EXPECT_EQ(Occurrences(log, "update line fail, try the next one"), 1u) << log;
  }
  // The fourth request waits four ticks (8 s); without a back-off it would
  // come one tick (2 s) after the third.
  EXPECT_FALSE(cases[0].lines->WaitForOutput("line list: reply 4\n", std::chrono::seconds(3)));
  EXPECT_EQ(cases[1].lines->Out().find("line list: reply 4\n"), std::string::npos);
  for (Case& c : cases) {
    SCOPED_TRACE(c.mode);
    c.miner->Signal(SIGINT);
    EXPECT_EQ(c.miner->Wait(), 0);
    const std::string log = c.miner->Out();
    EXPECT_EQ(Occurrences(log, "update line fail, try the next one"), 2u) << log;
    EXPECT_TRUE(test_support::HasLine(log, {"update line fail, try the next one", "error=\"" + c.reason + "\"",
                                            "suppressed=1"}))
        << log;
  }
}

// The resolver would take a port beyond 65535 modulo 65536: the line that
// announces one is passed over, and the next line is dialled instead.
TEST_F(HostileLineListTest, ALineAtAPortOutOfRangeIsSkippedAndNeverDialled) {
  test_support::SilentPeer wrapped, next;
  ASSERT_NE(wrapped.Port(), 0);
  ASSERT_NE(next.Port(), 0);
  const std::string far = "ws://127.0.0.1:" + std::to_string(wrapped.Port() + 65536);
  auto lines = test_support::ServeLine(dir_, next.Url("ws"), "10000", "far.yaml", "", {"--line-before", far});
  ASSERT_TRUE(lines->WaitForOutput("\n"));
  Subprocess miner(test_support::kMinerProgram, {"-config=far.yaml", "-threads", "1"}, dir_,
                   test_support::LoopbackOnly(), dir_ / "far-miner");
  ASSERT_TRUE(next.AwaitConnection()) << miner.Out();
  EXPECT_EQ(wrapped.Accepted(), 0u);
  EXPECT_TRUE(HasLine(miner.Out(), {"level=warning", "msg=\"skip line\"", "name=before", "url=\"" + far + "\"",
                                    "error=\"port out of range 1-65535\""}))
      << miner.Out();
}

}  // namespace
