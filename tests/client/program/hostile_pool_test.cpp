// The built miner with the stand-in kernel against a hostile loopback pool:
// a job that ends the engine miner's serf, a job too large for the engine
// and malformed jobs each cost a line or two of the log, and mining goes on;
// a pool that keeps dropping the connection loses next to no proofs.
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

class HostilePoolTest : public TempDirTest {
 protected:
  // The miner, following a line to `pool`.
  std::unique_ptr<Subprocess> StartMiner(const Pool& pool, const std::string& threads) {
    lines_ = test_support::ServeLine(dir_, pool.Url(), "10000", "hostile.yaml", "");
    return test_support::StartMiner(dir_, "hostile.yaml", threads);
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
