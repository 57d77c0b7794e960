// The built miner with the stand-in kernel against a hostile loopback pool:
// a job that ends the engine miner's serf, a job too large for the engine
// and malformed jobs each cost a line or two of the log, floods of failure
// texts and of jobs a line a second, and mining goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "client/log_lines.h"
#include "client/program/pool_run.h"
#include "client/temp_dir.h"

namespace {

using test_pool::Pool;
using test_support::Occurrences;
using test_support::Subprocess;

// Whether every proof the pool received is for `job`.
bool AllFor(const Pool& pool, std::uint32_t job) {
  const auto proofs = test_support::Proofs(pool);
  return std::ranges::all_of(proofs, [job](const nock::Submit::Request& proof) { return proof.job_id() == job; });
}

class HostilePoolTest : public TempDirTest {
 protected:
  // The miner, following a line to `pool`.
  std::unique_ptr<Subprocess> StartMiner(const Pool& pool, const std::string& threads) {
    lines_ = test_support::ServeLine(dir_, pool.Url(), "10000", "hostile.yaml", "");
    return test_support::StartMiner(dir_, "hostile.yaml", threads);
  }

  // The text of the miner's log files.
  std::string LogText() const {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "log")) text += ReadFile(entry.path());
    return text;
  }

  std::unique_ptr<Subprocess> lines_;
};

// Job 1 ends the serf of every engine miner that mines it. Each thread
// replaces its miner, with a line saying so, instead of failing every attempt;
// when job 2 comes, it is mined.
TEST_F(HostilePoolTest, AnEngineMinerWhoseSerfEndedIsReplacedAndMiningResumes) {
  Pool pool(test_pool::BuiltInKeysPool(test_pool::StandInJob(1, test_pool::kEndMode)));
  pool.Listen();
  const auto miner = StartMiner(pool, "2");
  const std::string replaced = "msg=\"engine miner ended, creating a new one\"";
  ASSERT_TRUE(Pool::WaitUntil([&] {
    return test_support::HasLine(miner->Out(), {replaced, "thread=0"}) &&
           test_support::HasLine(miner->Out(), {replaced, "thread=1"});
  })) << miner->Out();
  pool.SendJob(test_pool::StandInJob(2));
  ASSERT_TRUE(Pool::WaitUntil([&] { return pool.Proofs().accepted >= 5; })) << miner->Out();
  EXPECT_TRUE(AllFor(pool, 2));
  EXPECT_EQ(miner->Out().find("msg=\"Mining error\""), std::string::npos) << miner->Out();
  EXPECT_NE(miner->Err().find("the miner's serf thread has ended"), std::string::npos);
}

// The engine refuses job 2, whose block header is more than a miner's stack
// holds: the refusal is one line, and job 1 goes on being mined.
TEST_F(HostilePoolTest, AJobTooLargeForTheEngineIsDroppedOnceAndTheJobBeforeGoesOn) {
  auto options = test_pool::BuiltInKeysPool(test_pool::StandInJob(1));
  options.afterJob = {test_pool::TooLargeJob(2, std::size_t{8} << 20)};
  Pool pool(std::move(options));
  pool.Listen();
  const auto miner = StartMiner(pool, "2");
  const std::string refused = "msg=\"engine refused mining info\"";
  ASSERT_TRUE(miner->WaitForOutput(refused)) << miner->Out();
  const std::size_t accepted = pool.Proofs().accepted;
  ASSERT_TRUE(Pool::WaitUntil([&] { return pool.Proofs().accepted >= accepted + 5; })) << miner->Out();
  const std::string log = miner->Out();
  EXPECT_EQ(Occurrences(log, refused), 1u) << log;
  EXPECT_TRUE(test_support::HasLine(log, {refused, "err=\"mining once operation failed\"", "job_id=2"})) << log;
  EXPECT_EQ(log.find("msg=\"Mining error\""), std::string::npos) << log;
  EXPECT_EQ(log.find("engine miner ended"), std::string::npos) << log;
  EXPECT_NE(miner->Err().find("serf: poke refused: "), std::string::npos);
  EXPECT_TRUE(AllFor(pool, 1));
  EXPECT_EQ(pool.Proofs().Refused(), 0u);
}

// A binary job cut off after its type, a JSON job and a job with pow_len -1
// are each dropped, the first with its reason (the others come within the
// second that it opens); job 1 goes on being mined.
TEST_F(HostilePoolTest, MalformedJobsAreDroppedAndTheCurrentJobGoesOn) {
  auto options = test_pool::BuiltInKeysPool(test_pool::StandInJob(1));
  options.afterJob = test_pool::MalformedJobs();
  Pool pool(std::move(options));
  pool.Listen();
  const auto miner = StartMiner(pool, "1");
  const std::string dropped = "level=error msg=\"parse mining info fail\" error=";
  // A length cut short reads as 0: the cut job is an empty record.
  ASSERT_TRUE(miner->WaitForOutput(dropped + "\"job 0 has no block header\"")) << miner->Out();
  const std::size_t accepted = pool.Proofs().accepted;
  ASSERT_TRUE(Pool::WaitUntil([&] { return pool.Proofs().accepted >= accepted + 5; })) << miner->Out();
  const std::string log = miner->Out();
  EXPECT_EQ(Occurrences(log, dropped), 1u) << log;
  EXPECT_EQ(Occurrences(log, "msg=\"new mining info\""), 1u) << log;
  EXPECT_EQ(log.find("Mining info is incomplete"), std::string::npos) << log;
  EXPECT_TRUE(AllFor(pool, 1));
}

// The bytes of the lines from `from` on, but for the submissions' lines,
// which come at the pace of the stand-in kernel (a proof every attempt).
double BytesBesidesSubmissions(const std::string& text, std::size_t from) {
  std::size_t bytes = 0;
  for (std::size_t at = from; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    if (text.find("msg=\"submit proof", at) >= end) bytes += end - at;
    at = end;
  }
  return static_cast<double>(bytes);
}

std::string Tail(const std::string& text) { return text.substr(text.size() - std::min<std::size_t>(text.size(), 4000)); }

// 200 failure results a second, each with 64 KiB of text, once made 3.5 MB
// of log a second. Now each costs at most a cut line a second, well inside
// 2 MB in 30 s on standard output and in the log file, and mining goes on.
TEST_F(HostilePoolTest, AFloodOfLongFailureTextsCostsACutLineASecond) {
  auto options = test_pool::BuiltInKeysPool(test_pool::StandInJob(1));
  options.failureEvery = std::chrono::milliseconds(5);
  options.failureBytes = std::size_t{64} << 10;
  Pool pool(std::move(options));
  pool.Listen();
  const auto miner = StartMiner(pool, "1");
  const std::string failure = "level=error msg=\"" + std::string(256, 'f') + "... (65536 bytes)\"";
  ASSERT_TRUE(miner->WaitForOutput(failure)) << Tail(miner->Out());
  const auto start = std::chrono::steady_clock::now();
  const std::size_t logFrom = LogText().size();
  const std::size_t outFrom = miner->Out().size();
  const std::size_t accepted = pool.Proofs().accepted;
  std::this_thread::sleep_for(std::chrono::seconds(6));
  ASSERT_TRUE(Pool::WaitUntil([&] { return pool.Proofs().accepted >= accepted + 5; })) << Tail(miner->Out());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string out = miner->Out();
  const double budget = 2e6 * seconds / 30;
  EXPECT_LT(BytesBesidesSubmissions(LogText(), logFrom), budget);
  EXPECT_LT(BytesBesidesSubmissions(out, outFrom), budget);
  EXPECT_LE(static_cast<double>(Occurrences(out, failure)), seconds + 2) << Tail(out);
  EXPECT_TRUE(test_support::HasLine(out, {failure, "suppressed="})) << Tail(out);
}

// 2,000 jobs a second once made as many "new mining info" lines; now they
// make one a second, and the last job is mined.
TEST_F(HostilePoolTest, AFloodOfJobsCostsALineASecond) {
  Pool pool(test_pool::BuiltInKeysPool(test_pool::StandInJob(1)));
  pool.Listen();
  const auto miner = StartMiner(pool, "1");
  const std::string newJob = "msg=\"new mining info\"";
  ASSERT_TRUE(miner->WaitForOutput(newJob)) << miner->Out();
  const auto start = std::chrono::steady_clock::now();
  std::uint32_t job = 1;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
    pool.SendJob(test_pool::StandInJob(++job));
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto minedLast = [&] {
    const auto proofs = test_support::Proofs(pool);
    return std::ranges::count_if(proofs, [job](const auto& proof) { return proof.job_id() == job; }) >= 3;
  };
  ASSERT_TRUE(Pool::WaitUntil(minedLast)) << Tail(miner->Out());
  const std::string log = miner->Out();
  EXPECT_LE(static_cast<double>(Occurrences(log, newJob)), seconds + 3) << Tail(log);
  EXPECT_TRUE(test_support::HasLine(log, {newJob, "suppressed="})) << Tail(log);
}

}  // namespace
