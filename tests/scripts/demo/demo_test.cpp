// scripts/demo with this build's miner, test pool and line list: a stop
// signal to the script, however it was started, or Ctrl-C to its terminal's
// job, goes on to the miner, which stops in order; the helpers stop after it; nothing of the
// demo outlives the script; the pool's figures close its output and count
// its proof lines.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "client/log_lines.h"
#include "client/program/pool_run.h"
#include "client/temp_dir.h"

namespace {

using test_support::Subprocess;

constexpr std::chrono::seconds kStartLimit{60};

const std::filesystem::path kDemoScript = NOCK_SOURCE_DIR "/scripts/demo";
const std::filesystem::path kSetsid = "/usr/bin/setsid";
const std::filesystem::path kBash = "/bin/bash";
const std::filesystem::path kTestPoolProgram = NOCK_BINARY_DIR "/tools/test-pool/test-pool";

// The processes working in `dir`, by id, with their names: the demo's, which
// all run in its run directory.
std::map<pid_t, std::string> ProcessesIn(const std::filesystem::path& dir) {
  std::map<pid_t, std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code gone;
    const auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", gone);
    if (gone || cwd != dir) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) found.emplace(std::stoi(pid), name);
  }
  return found;
}

// The number that stands just before `label` in `text`; none without one.
std::optional<std::size_t> NumberBefore(std::string_view text, std::string_view label) {
  const std::size_t end = text.find(label);
  if (end == text.npos) return std::nullopt;
  const std::size_t start = text.find_last_not_of("0123456789", end - 1) + 1;
  if (start == end) return std::nullopt;
  return std::stoul(std::string(text.substr(start, end - start)));
}

// The pool's output closes with its figures, whose proofs accepted and
// refused count its lines of each; gives the proofs accepted.
std::size_t AcceptedFigure(const std::string& log) {
  const std::string figures = log.substr(log.rfind('\n', log.size() - 2) + 1);
  const auto accepted = NumberBefore(figures, " proofs accepted, ");
  const auto refused = NumberBefore(figures, " refused (");
  EXPECT_EQ(accepted, test_support::Occurrences(log, " accepted\n")) << log;
  EXPECT_EQ(refused, test_support::Occurrences(log, " refused: ")) << log;
  return accepted.value_or(0);
}

// Who a stop signal goes to: the script alone, its terminal's job (its
// process group), or the script alone that a non-interactive shell started
// in the background, and so with SIGINT ignored.
enum class Recipient { kScript, kGroup, kBackgroundJob };

class DemoTest : public TempDirTest {
 protected:
  // The script leads a process group of its own, as a terminal's foreground
  // job does, so that the test can press Ctrl-C: SIGINT to the group. As a
  // background job, it is the child of a shell that waits for it and ends
  // with its status.
  std::unique_ptr<Subprocess> StartDemo(int statusPort, Recipient recipient = Recipient::kScript) {
    std::vector<std::string> command{kDemoScript.string(), NOCK_BINARY_DIR, RunDir().string(),
                                     std::to_string(statusPort)};
    if (recipient == Recipient::kBackgroundJob) {
      command.insert(command.begin(), {"-c", "\"$@\" & echo $! > demo.pid && wait $!", "bash"});
    }
    return std::make_unique<Subprocess>(recipient == Recipient::kBackgroundJob ? kBash : kSetsid, command, dir_,
                                        std::map<std::string, std::string>{{"NOCK_MEM_RATIO", "1"}}, dir_ / "demo");
  }
  std::filesystem::path RunDir() const { return dir_ / "run"; }

  // Another test's pick can still take the chosen port before the script
  // looks; the script then refuses at once, starting nothing, and the demo
  // starts again on another port. None when every attempt was refused.
  std::unique_ptr<Subprocess> StartDemoOnAFreePort(Recipient recipient) {
    constexpr int kAttempts = 5;
    std::string said;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      const int port = test_support::FreePort();
      auto demo = StartDemo(port, recipient);
      // Past its check, the script makes its run directory.
      const auto status = [&] { return demo->Wait(std::chrono::milliseconds(0)); };
      test_pool::Pool::WaitUntil([&] { return std::filesystem::exists(RunDir()) || status() != -1; }, kStartLimit);
      said = demo->Err();
      const std::string refusal =
          "port " + std::to_string(port) + " on 127.0.0.1 is taken (a miner still running?): nothing started\n";
      if (status() != 1 || said != refusal) return demo;
    }
    ADD_FAILURE() << "the demo refused every status port; last: " << said;
    return nullptr;
  }

  pid_t Target(const Subprocess& demo, Recipient recipient) const {
    if (recipient == Recipient::kGroup) return -demo.Pid();
    if (recipient == Recipient::kScript) return demo.Pid();
    return std::stoi(ReadFile(dir_ / "demo.pid"));
  }

  // A demo that failed to stop leaves nothing running after its test.
  void TearDown() override {
    std::error_code missing;
    const auto run = std::filesystem::canonical(RunDir(), missing);
    if (!missing) {
      for (const auto& [pid, name] : ProcessesIn(run)) ::kill(pid, SIGKILL);
    }
    TempDirTest::TearDown();
  }

  // Runs the demo until the pool has accepted a proof, sends `signal` to
  // `recipient`, and checks how it ends.
  void ExpectTheDemoToStopOn(int signal, Recipient recipient) {
    const auto demo = StartDemoOnAFreePort(recipient);
    ASSERT_TRUE(demo);
    const auto pool = RunDir() / "pool.log";
    ASSERT_TRUE(test_pool::Pool::WaitUntil(
        [&] { return ReadFile(pool).find(" accepted\n") != std::string::npos; }, kStartLimit))
        << demo->Out() << demo->Err();
    std::multiset<std::string> running;
    for (const auto& [pid, name] : ProcessesIn(std::filesystem::canonical(RunDir()))) running.insert(name);
    for (const std::string name : {"miner", "test-pool", "line-list"}) {
      EXPECT_EQ(running.count(name), 1u) << name;
    }

    ::kill(Target(*demo, recipient), signal);
    EXPECT_EQ(demo->Wait(std::chrono::seconds(60)), 0) << demo->Out() << demo->Err();
    EXPECT_TRUE(ProcessesIn(std::filesystem::canonical(RunDir())).empty());

    // The miner ended before the pool went away: it saw no failure, and
    // every proof it submitted was answered.
    const std::string out = demo->Out();
    EXPECT_FALSE(test_support::HasLine(out, {"level=error"})) << out;
    const std::string log = ReadFile(pool);
    EXPECT_TRUE(out.ends_with("miner stopped; pool: " + log.substr(log.rfind('\n', log.size() - 2) + 1))) << out;
    EXPECT_EQ(AcceptedFigure(log), test_support::Occurrences(out, "msg=\"submit proof\""));
  }
};

TEST_F(DemoTest, ASigtermToTheScriptStopsTheMinerAndThenTheHelpers) {
  ExpectTheDemoToStopOn(SIGTERM, Recipient::kScript);
}

TEST_F(DemoTest, ASigintToTheScriptAloneStopsTheMinerAndThenTheHelpers) {
  ExpectTheDemoToStopOn(SIGINT, Recipient::kScript);
}

TEST_F(DemoTest, CtrlCStopsTheMinerAndThenTheHelpers) { ExpectTheDemoToStopOn(SIGINT, Recipient::kGroup); }

TEST_F(DemoTest, AClosedTerminalStopsTheMinerAndThenTheHelpers) { ExpectTheDemoToStopOn(SIGHUP, Recipient::kGroup); }

TEST_F(DemoTest, ASigintStopsADemoThatAScriptStartedInTheBackground) {
  ExpectTheDemoToStopOn(SIGINT, Recipient::kBackgroundJob);
}

// The pool stopped while a miner's proofs flow in: its figures still come
// after its last proof line.
TEST_F(DemoTest, ThePoolStoppedWhileProofsFlowClosesWithItsFigures) {
  Subprocess pool(kTestPoolProgram, {}, dir_, test_support::LoopbackOnly(), dir_ / "pool");
  ASSERT_TRUE(pool.WaitForOutput("\n"));
  const std::string listening = "test pool listening on ";
  const std::string url = test_support::LastLineFrom(pool.Out(), listening).substr(listening.size());
  const auto lines = test_support::ServeLine(dir_, url, "10000", "flow.yaml", "");
  const auto miner = test_support::StartMiner(dir_, "flow.yaml", "1");
  ASSERT_TRUE(test_pool::Pool::WaitUntil(
      [&] { return test_support::Occurrences(pool.Out(), " accepted\n") >= 100; }, kStartLimit))
      << miner->Out();
  pool.Signal(SIGTERM);
  EXPECT_EQ(pool.Wait(), 0);
  EXPECT_GE(AcceptedFigure(pool.Out()), 100u);
}

// A miner left running holds the status port: the demo says so and starts
// nothing.
TEST_F(DemoTest, ATakenStatusPortStartsNothing) {
  const test_support::LoopbackListener taken = test_support::ListenOnLoopback(1);
  ASSERT_NE(taken.port, 0);
  const int port = taken.port;

  const auto demo = StartDemo(port);
  EXPECT_EQ(demo->Wait(), 1);
  EXPECT_EQ(demo->Err(),
            "port " + std::to_string(port) + " on 127.0.0.1 is taken (a miner still running?): nothing started\n");
  EXPECT_FALSE(std::filesystem::exists(RunDir()));
  ::close(taken.fd);
}

}  // namespace
