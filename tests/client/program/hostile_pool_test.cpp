// The built miner with the stand-in kernel against a hostile loopback pool:
// a job that ends the engine miner's serf, a job too large for the engine,
// one whose text is too large to take, a target that is none and malformed
// jobs each cost a line or a few of the log, and mining goes on; so does the
// miner when no engine miner can be created. A pool that keeps dropping the
// connection loses next to no proofs.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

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
  std::unique_ptr<Subprocess> lines_;
  std::unique_ptr<Pool> pool_;
  std::unique_ptr<Subprocess> miner_;
};

// Job 1 ends the serf of every engine miner that mines it. Each thread
// replaces its miner, with a line saying so; when the new one's serf ends on
// the job too, the job is dropped, once, and the threads wait for the next
// instead of replacing miners for ever. Job 2 is mined.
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
  EXPECT_TRUE(test_support::HasLine(log, {"msg=\"engine miner ended, creating a new one\"", "thread=0"})) << log;
  EXPECT_LE(Occurrences(log, "msg=\"engine miner ended, creating a new one\""), 4u) << log;  // 2 a thread at most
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

// The engine refuses job 2, whose block header, a chain of a million cells
// in 667 KB of text, is more than a miner's stack holds: the refusal is one
// line naming the engine's status, and job 1 goes on being mined.
TEST_F(HostilePoolTest, AJobTooLargeForTheEngineIsDroppedOnceAndTheJobBeforeGoesOn) {
  const std::string log = Job2IsRefused(test_pool::DeepHeaderJob(2, 1000000));
  EXPECT_TRUE(
      test_support::HasLine(log, {kRefused, "err=\"mining once operation failed: the step failed (status -4)\""}))
      << log;
  EXPECT_EQ(log.find("engine miner ended"), std::string::npos) << log;
  EXPECT_NE(miner_->Err().find("serf: poke refused: "), std::string::npos);
}

// Job 2's block header text, 8 MiB, is over the 1 MiB a job's text may
// take: the job is dropped with its reason before any engine miner sees it,
// and job 1 goes on being mined.
TEST_F(HostilePoolTest, AJobWithATextOver1MiBIsDroppedBeforeTheEngine) {
  auto options = test_pool::BuiltInKeysPool(test_pool::StandInJob(1));
  options.afterJob = {test_pool::TooLargeJob(2, std::size_t{8} << 20)};
  Pool pool(std::move(options));
  pool.Listen();
  const auto miner = StartMiner(pool, "2");
  const std::string dropped = "level=error msg=\"parse mining info fail\" error=\"job 2 has a block header of ";
  ASSERT_TRUE(MinesOnAfter(pool, *miner, dropped)) << miner->Out();
  const std::string log = miner->Out();
  EXPECT_TRUE(test_support::HasLine(log, {dropped, " bytes, more than 1048576\""})) << log;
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
  ASSERT_TRUE(miner->WaitForOutput("difficulty=16777215")) << miner->Out();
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
// are each dropped with their reason; job 1 goes on being mined.
TEST_F(HostilePoolTest, MalformedJobsAreDroppedAndTheCurrentJobGoesOn) {
  auto options = test_pool::BuiltInKeysPool(test_pool::StandInJob(1));
  options.afterJob = test_pool::MalformedJobs();
  Pool pool(std::move(options));
  pool.Listen();
  const auto miner = StartMiner(pool, "1");
  const std::string dropped = "level=error msg=\"parse mining info fail\" error=";
  // A length cut short reads as 0: the cut job is an empty record.
  for (const std::string reason : {"\"job 0 has no block header\"", "\"a job sent as JSON text carries no record\"",
                                   "\"job 3 has pow_len -1, not a positive length\""}) {
    ASSERT_TRUE(miner->WaitForOutput(dropped + reason)) << miner->Out();
  }
  const std::size_t accepted = pool.Proofs().accepted;
  ASSERT_TRUE(Pool::WaitUntil([&] { return pool.Proofs().accepted >= accepted + 5; })) << miner->Out();
  const std::string log = miner->Out();
  EXPECT_EQ(Occurrences(log, dropped), 3u) << log;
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

}  // namespace
