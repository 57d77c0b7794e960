// The built miner with the stand-in kernel against a hostile loopback pool:
// a job that ends the engine miner's serf, a job too large for the engine,
// one whose text is too large to take, a target that is none and malformed
// jobs each cost a line or a few of the log, floods of failure texts and of
// jobs a line a second, and mining goes on; so does the miner when no engine
// miner can be created. A pool that keeps dropping the connection loses next
// to no proofs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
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

// Whether the miner logs `line` and then has five more proofs accepted: it
// mines on past what the line tells.
bool MinesOnAfter(const Pool& pool, const Subprocess& miner, const std::string& line) {
  if (!miner.WaitForOutput(line)) return false;
  const std::size_t accepted = pool.Proofs().accepted;
  return Pool::WaitUntil([&] { return pool.Proofs().accepted >= accepted + 5; });
}

class HostilePoolTest : public TempDirTest {
 protected:
  // The miner, following a line to `pool`.
  std::unique_ptr<Subprocess> StartMiner(const Pool& pool, const std::string& threads) {
    lines_ = test_support::ServeLine(dir_, pool.Url(), "10000", "hostile.yaml", "");
    return test_support::StartMiner(dir_, "hostile.yaml", threads);
  }

  // The pool sends job 1 and then `job2`, which the engine cannot mine: the
  // miner, of 2 threads, drops job 2 once with the line "engine refused
  // mining info" and mines job 1 on. Gives the miner's log.
  std::string Job2IsRefused(test_pool::Bytes job2) {
    auto options = test_pool::BuiltInKeysPool(test_pool::StandInJob(1));
    options.afterJob = {std::move(job2)};
    pool_ = std::make_unique<Pool>(std::move(options));
    pool_->Listen();
    miner_ = StartMiner(*pool_, "2");
    EXPECT_TRUE(MinesOnAfter(*pool_, *miner_, std::string(kRefused))) << miner_->Out();
    const std::string log = miner_->Out();
    EXPECT_EQ(Occurrences(log, kRefused), 1u) << log;
    EXPECT_TRUE(test_support::HasLine(log, {kRefused, "job_id=2"})) << log;
    EXPECT_EQ(log.find("msg=\"Mining error\""), std::string::npos) << log;
    EXPECT_TRUE(AllFor(*pool_, 1));
    EXPECT_EQ(pool_->Proofs().Refused(), 0u);
    return log;
  }

  static constexpr std::string_view kRefused = "msg=\"engine refused mining info\"";

  // The text of the miner's log files.
  std::string LogText() const {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "log")) text += ReadFile(entry.path());
    return text;
  }

  std::unique_ptr<Subprocess> lines_;
  std::unique_ptr<Pool> pool_;
  std::unique_ptr<Subprocess> miner_;
};

// Job 1 ends the serf of every engine miner that mines it. A thread whose
// serf ends replaces its miner, with a line saying so; when the new one's
// serf ends on the job too, the job is dropped, once, and the threads wait
// for the next instead of replacing miners for ever. (Which thread gets
// there first is the machine's choice.) Job 2 is mined.
TEST_F(HostilePoolTest, AJobThatEndsEverySerfIsDroppedAndTheNextIsMined) {
  Pool pool(test_pool::BuiltInKeysPool(test_pool::StandInJob(1, test_pool::kEndMode)));
  pool.Listen();
  const auto miner = StartMiner(pool, "2");
  ASSERT_TRUE(miner->WaitForOutput(std::string(kRefused))) << miner->Out();
  pool.SendJob(test_pool::StandInJob(2));
  ASSERT_TRUE(Pool::WaitUntil([&] { return pool.Proofs().accepted >= 5; })) << miner->Out();
  const std::string log = miner->Out();
  EXPECT_TRUE(AllFor(pool, 2));
  EXPECT_EQ(Occurrences(log, kRefused), 1u) << log;
  EXPECT_TRUE(test_support::HasLine(log, {kRefused, "job_id=1",
                                          "err=\"mining once operation failed: the step failed (status -4); the engine "
                                          "miner's serf thread ended\""}))
      << log;
  const std::size_t replaced = Occurrences(log, "msg=\"engine miner ended, creating a new one\"");
  EXPECT_GE(replaced, 1u) << log;
  EXPECT_LE(replaced, 4u) << log;  // 2 a thread at most
  EXPECT_EQ(log.find("msg=\"Mining error\""), std::string::npos) << log;
  EXPECT_NE(miner->Err().find("the miner's serf thread has ended"), std::string::npos);
}

// Job 2 ends every serf as job 1 did; it is dropped for job 1, which the
// threads go on mining.
TEST_F(HostilePoolTest, AJobThatEndsEverySerfGivesWayToTheJobBefore) {
  const std::string log = Job2IsRefused(test_pool::StandInJob(2, test_pool::kEndMode));
  EXPECT_TRUE(test_support::HasLine(log, {kRefused, "err=\"mining once operation failed: the step failed (status "
                                                    "-4); the engine miner's serf thread ended\""}))
      << log;
  EXPECT_LE(Occurrences(log, "msg=\"engine miner ended, creating a new one\""), 4u) << log;
}

// Three jobs that end every serf come 0.3 s apart while job 1 is mined.
// Each is dropped without making the creations of engine miners wait, the
// threads go back to job 1, the last one mined, and the next good job's
// first proof follows it at once.
TEST_F(HostilePoolTest, AfterThreeJobsThatEndEverySerfAGoodJobIsMinedAtOnce) {
  Pool pool(test_pool::BuiltInKeysPool(test_pool::StandInJob(1)));
  pool.Listen();
  const auto miner = StartMiner(pool, "2");
  const auto proofsOf = [&](std::uint32_t job) {
    const auto proofs = test_support::Proofs(pool);
    return std::ranges::count_if(proofs, [job](const nock::Submit::Request& proof) { return proof.job_id() == job; });
  };
  ASSERT_TRUE(Pool::WaitUntil([&] { return proofsOf(1) >= 3; })) << miner->Out();
  for (std::uint32_t job = 2; job <= 4; ++job) {
    pool.SendJob(test_pool::StandInJob(job, test_pool::kEndMode));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // The proofs of job 1 found before job 2 came have been answered by now.
  const auto minedBefore = proofsOf(1);
  ASSERT_TRUE(Pool::WaitUntil([&] { return proofsOf(1) >= minedBefore + 5; })) << miner->Out();
  const auto sent = std::chrono::steady_clock::now();
  pool.SendJob(test_pool::StandInJob(5));
  ASSERT_TRUE(Pool::WaitUntil([&] { return proofsOf(5) > 0; })) << miner->Out();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(3)) << miner->Out();
  EXPECT_EQ(miner->Out().find("NewNockMiner error"), std::string::npos) << miner->Out();
}

// Job 1 comes again with another version, which makes another task: it
// replaces the job, and the threads mine the new task (%find after %miss).
TEST_F(HostilePoolTest, AJobSentAgainWithAnotherVersionIsMinedAsTheNewTask) {
  Pool pool(test_pool::BuiltInKeysPool(test_pool::StandInJob(1, test_pool::kMissMode)));
  pool.Listen();
  const auto miner = StartMiner(pool, "2");
  ASSERT_TRUE(miner->WaitForOutput("msg=\"new mining info\"")) << miner->Out();
  pool.SendJob(test_pool::StandInJob(1, test_pool::kFindMode));
  ASSERT_TRUE(Pool::WaitUntil([&] { return pool.Proofs().accepted >= 3; })) << miner->Out();
  EXPECT_TRUE(AllFor(pool, 1));
}

// The engine refuses job 2, whose block header, a chain of 300,000 cells in
// 200 KB of text, is more than a miner's stack holds: the refusal is one line
// naming the engine's status, and job 1 goes on being mined.
TEST_F(HostilePoolTest, AJobTooLargeForTheEngineIsDroppedOnceAndTheJobBeforeGoesOn) {
  const std::string log = Job2IsRefused(test_pool::DeepHeaderJob(2, 300000));
  EXPECT_TRUE(
      test_support::HasLine(log, {kRefused, "err=\"mining once operation failed: the step failed (status -4)\""}))
      << log;
  EXPECT_EQ(log.find("engine miner ended"), std::string::npos) << log;
  EXPECT_NE(miner_->Err().find("serf: poke refused: "), std::string::npos);
}

// Job 2's block header text, 8 MiB, is over the 256 KiB a job's text may
// take: the job is dropped with its reason before any engine miner sees it,
// and job 1 goes on being mined.
TEST_F(HostilePoolTest, AJobWithATextOverTheCapIsDroppedBeforeTheEngine) {
  auto options = test_pool::BuiltInKeysPool(test_pool::StandInJob(1));
  options.afterJob = {test_pool::TooLargeJob(2, std::size_t{8} << 20)};
  Pool pool(std::move(options));
  pool.Listen();
  const auto miner = StartMiner(pool, "2");
  const std::string dropped = "level=error msg=\"parse mining info fail\" error=\"job 2 has a block header of ";
  ASSERT_TRUE(MinesOnAfter(pool, *miner, dropped)) << miner->Out();
  const std::string log = miner->Out();
  EXPECT_TRUE(test_support::HasLine(log, {dropped, " bytes, more than 262144\""})) << log;
  EXPECT_EQ(Occurrences(log, "msg=\"new mining info\""), 1u) << log;
  EXPECT_EQ(log.find("engine refused mining info"), std::string::npos) << log;
  EXPECT_EQ(miner->Err().find("serf: poke refused: "), std::string::npos) << miner->Err();
  EXPECT_TRUE(AllFor(pool, 1));
}

// Job 1's target is no target (the atom 7): the line says why its
// difficulty is 0, and the job is mined all the same. Job 2's target gives
// its difficulty.
TEST_F(HostilePoolTest, ATargetThatDoesNotConvertIsLoggedAndItsJobMined) {
  nock::MiningInfo noTarget = test_pool::StandInRecord(1);
  noTarget.set_target("+A==");
  Pool pool(test_pool::BuiltInKeysPool(test_pool::JobFrame(noTarget)));
  pool.Listen();
  const auto miner = StartMiner(pool, "1");
  ASSERT_TRUE(Pool::WaitUntil([&] { return pool.Proofs().accepted >= 2; })) << miner->Out();
  pool.SendJob(test_pool::StandInJob(2));
  ASSERT_TRUE(Pool::WaitUntil([&] {
    const auto proofs = test_support::Proofs(pool);
    return std::ranges::any_of(proofs, [](const nock::Submit::Request& proof) { return proof.job_id() == 2; });
  })) << miner->Out();
  const std::string log = miner->Out();
  EXPECT_TRUE(test_support::HasLine(log, {"level=warning msg=\"convert target fail\"",
                                          "error=\"failed to convert target to bytes: not a target's text (status "
                                          "-3)\"",
                                          "job_id=1"}))
      << log;
  EXPECT_EQ(Occurrences(log, "convert target fail"), 1u) << log;
  EXPECT_TRUE(test_support::HasLine(log, {"msg=\"new mining info\"", "difficulty=0", "jobId=1"})) << log;
}

// With no room for a stack no engine miner can be created: each thread
// tries again, after longer and longer waits, while the connection is kept.
TEST_F(HostilePoolTest, EngineMinersThatCannotBeCreatedAreTriedAgain) {
  Pool pool(test_pool::BuiltInKeysPool(test_pool::StandInJob(1)));
  pool.Listen();
  lines_ = test_support::ServeLine(dir_, pool.Url(), "10000", "hostile.yaml", "");
  const auto miner = test_support::StartMiner(dir_, "hostile.yaml", "2", "0");
  ASSERT_TRUE(Pool::WaitUntil([&] {
    const std::string log = miner->Out();
    return Occurrences(log, "msg=\"NewNockMiner error\"") >= 4 &&
           test_support::HasLine(log, {"msg=\"new mining info\""});
  })) << miner->Out();
  const std::string log = miner->Out();
  for (const char* thread : {"thread=0", "thread=1"}) {
    EXPECT_TRUE(test_support::HasLine(log, {"level=error msg=\"NewNockMiner error\"",
                                            "err=\"failed to create nock miner\"", thread}))
        << log;
  }
  EXPECT_EQ(pool.Accepted(), 1u);
  EXPECT_EQ(pool.Proofs().accepted, 0u);
}

// A binary job cut off after its type, a JSON job and a job with pow_len -1
// are each dropped: the first is logged with its reason at once, the last
// when the second that the first opened is over, with the count of the one
// between; job 1 goes on being mined.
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
  const std::string last = dropped + "\"job 3 has pow_len -1, not a positive length\"";
  ASSERT_TRUE(miner->WaitForOutput(last)) << miner->Out();
  const std::string log = miner->Out();
  EXPECT_EQ(Occurrences(log, dropped), 2u) << log;
  EXPECT_TRUE(test_support::HasLine(log, {last, "suppressed=1"})) << log;
  EXPECT_EQ(Occurrences(log, "msg=\"new mining info\""), 1u) << log;
  EXPECT_EQ(log.find("Mining info is incomplete"), std::string::npos) << log;
  EXPECT_TRUE(AllFor(pool, 1));
}

// The pool goes away while the miner finds proofs, and another comes on its
// address with job 2: the proofs of job 1 found meanwhile, which the miner
// could not send, go out after its login there, and no proof is sent twice.
TEST_F(HostilePoolTest, ProofsFoundWhileDisconnectedGoOutOnTheNextConnection) {
  auto first = std::make_unique<Pool>(test_pool::BuiltInKeysPool(test_pool::StandInJob(1)));
  const std::uint16_t port = first->Listen();
  const auto miner = StartMiner(*first, "2");
  ASSERT_TRUE(Pool::WaitUntil([&] { return first->Proofs().accepted > 0; })) << miner->Out();
  const auto before = test_support::Proofs(*first);
  first.reset();
  ASSERT_TRUE(miner->WaitForOutput("msg=\"connect fail\"")) << miner->Out();

  Pool second(test_pool::BuiltInKeysPool(test_pool::StandInJob(2)));
  second.OnRequest([](const test_pool::SeenRequest& seen) { return test_pool::ReplyFrame(seen.id, true, {}); });
  second.Listen(port);
  const auto heldProofs = [&] {
    const auto proofs = test_support::Proofs(second);
    return std::ranges::count_if(proofs, [](const nock::Submit::Request& proof) { return proof.job_id() == 1; });
  };
  ASSERT_TRUE(Pool::WaitUntil([&] { return heldProofs() > 0; })) << miner->Out();
  miner->Signal(SIGINT);
  EXPECT_EQ(miner->Wait(), 0);

  const auto login = nlohmann::json::parse(second.Texts().front(), nullptr, false);
  EXPECT_EQ(login.value("method", ""), "login");
  std::set<std::string> nonces;
  for (const auto& proof : before) EXPECT_TRUE(nonces.insert(proof.nonce()).second);
  for (const auto& proof : test_support::Proofs(second)) EXPECT_TRUE(nonces.insert(proof.nonce()).second);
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

// 50 failure texts at once, then jobs 101 to 103 50 ms apart: of each burst
// the first line shows at once and the last when its second is over, with
// the count of those between, though nothing comes after to push it out.
TEST_F(HostilePoolTest, TheLastLineOfABurstShowsWithTheCountOfThoseBetween) {
  Pool pool(test_pool::BuiltInKeysPool(test_pool::StandInJob(1)));
  pool.Listen();
  const auto miner = StartMiner(pool, "1");
  ASSERT_TRUE(miner->WaitForOutput("jobId=1 ")) << miner->Out();
  for (int i = 1; i <= 50; ++i) {
    pool.SendText(R"({"method":"result","success":"fail","message":"failure )" + std::to_string(i) + "\"}");
  }
  // Shown a second after the first failure, so after job 1's second too.
  ASSERT_TRUE(miner->WaitForOutput("msg=\"failure 50\"")) << Tail(miner->Out());
  for (std::uint32_t job : {101u, 102u, 103u}) {
    pool.SendJob(test_pool::StandInJob(job));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(miner->WaitForOutput("jobId=103 ")) << Tail(miner->Out());
  const std::string log = miner->Out();
  EXPECT_TRUE(test_support::HasLine(log, {"level=error msg=\"failure 1\" f7="})) << log;
  EXPECT_TRUE(test_support::HasLine(log, {"level=error msg=\"failure 50\"", "suppressed=48"})) << log;
  EXPECT_EQ(Occurrences(log, "msg=\"failure "), 2u) << log;
  EXPECT_TRUE(test_support::HasLine(log, {"msg=\"new mining info\"", "jobId=101 "})) << log;
  EXPECT_TRUE(test_support::HasLine(log, {"msg=\"new mining info\"", "jobId=103 ", "suppressed=1"})) << log;
  EXPECT_EQ(log.find("jobId=102 "), std::string::npos) << log;
}

// 2,000 jobs a second once made as many "new mining info" lines; now they
// make one a second, the last line names the last job, and that job is
// mined.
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
  ASSERT_TRUE(miner->WaitForOutput("jobId=" + std::to_string(job) + " speed=")) << Tail(miner->Out());
  const std::string log = miner->Out();
  EXPECT_LE(static_cast<double>(Occurrences(log, newJob)), seconds + 3) << Tail(log);
  EXPECT_TRUE(test_support::HasLine(log, {newJob, "suppressed="})) << Tail(log);
  EXPECT_NE(test_support::LastLineFrom(log, newJob).find("jobId=" + std::to_string(job) + " "), std::string::npos)
      << Tail(log);
}

}  // namespace
