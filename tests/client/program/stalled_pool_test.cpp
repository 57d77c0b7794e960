// The built miner with the stand-in kernel against the loopback test pool
// behind a relay that, once the pool has accepted a proof, stops reading what
// the miner sends while the pool goes on sending (a failure text every 5 ms,
// so the connection never falls silent). The miner leaves that connection
// and its next one takes proofs, whether its writes go into the system's
// buffers, which take them, or stall because the buffers are full; a stop
// signal ends it in order and in time while its writes stall.
#include <gtest/gtest.h>

#include <chrono>

#include "client/log_lines.h"
#include "client/program/pool_run.h"
#include "client/stalling_relay.h"
#include "client/temp_dir.h"

namespace {

using test_pool::Pool;
using test_support::StallingRelay;
using test_support::Subprocess;
using Clock = std::chrono::steady_clock;

// A block header atom of this many bytes makes each proof of the stand-in
// about as large, and its job's text stays within what a client takes.
constexpr std::size_t kLargeHeaderBytes = 150000;
// The relay's receive buffer when the send path is to stall: with it, the
// miner's own send buffer is all that holds what the relay does not read.
constexpr int kSmallReceiveBuffer = 64 << 10;
// What the miner holds unsent once its send path has stalled: more than a
// few proofs, far more than the relay's buffer.
constexpr std::size_t kStalledBacklog = std::size_t{1} << 20;

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

class StalledPoolTest : public TempDirTest {
 protected:
  // The pool sends its failure flood and the stand-in job, with proofs of a
  // large block header when `largeProofs`; the miner of 2 threads follows a
  // line to the relay in front of it, and the relay stalls once the pool has
  // accepted a proof. When `largeProofs`, the relay keeps a small receive
  // buffer and the stall is waited for until the miner holds
  // kStalledBacklog bytes unsent: its send path has stalled.
  void StartAndStall(bool largeProofs) {
    auto options = test_pool::BuiltInKeysPool(largeProofs ? test_pool::TooLargeJob(1, kLargeHeaderBytes)
                                                          : test_pool::StandInJob(1));
    options.failureEvery = std::chrono::milliseconds(5);
    options.failureBytes = 64;
    pool_ = std::make_unique<Pool>(std::move(options));
    const std::uint16_t port = pool_->Listen();
    relay_ = std::make_unique<StallingRelay>(port, largeProofs ? kSmallReceiveBuffer : 0);
    lines_ = test_support::ServeLine(dir_, relay_->Url("ws"), "10000", "stalled.yaml", "");
    miner_ = test_support::StartMiner(dir_, "stalled.yaml", "2");
    ASSERT_TRUE(Pool::WaitUntil([&] { return pool_->Proofs().accepted > 0; })) << miner_->Out();
    relay_->Stall();
    stalledAt_ = Clock::now();
    if (largeProofs) {
      ASSERT_TRUE(Pool::WaitUntil([&] { return relay_->ClientBacklog() >= kStalledBacklog; })) << miner_->Out();
    }
  }

  // The miner dials again within 60 s of the stall, and the pool accepts a
  // proof on the new connection; the figures are recorded.
  void ExpectTheMinerToLeaveAndMineOn() {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stalledAt_ + std::chrono::seconds(60) -
                                                                            Clock::now());
    ASSERT_TRUE(Pool::WaitUntil([&] { return relay_->Accepted() >= 2; }, left)) << miner_->Out();
    const double redialled = Seconds(Clock::now() - stalledAt_);
    // Nothing of the first connection reaches the pool since its stall.
    const std::size_t before = pool_->Proofs().accepted;
    ASSERT_TRUE(Pool::WaitUntil([&] { return pool_->Proofs().accepted > before; })) << miner_->Out();
    RecordProperty("stall_to_next_connection_s", std::to_string(redialled));
    RecordProperty("stall_to_proof_accepted_s", std::to_string(Seconds(Clock::now() - stalledAt_)));
    const std::string log = miner_->Out();
    const bool unanswered = test_support::HasLine(log, {"level=error msg=\"no reply from pool, close connection\""});
    const bool unwritten =
        test_support::HasLine(log, {"level=error msg=\"send message fail\"", "not written within 30000 ms"});
    RecordProperty("left_for", unanswered ? "no reply" : unwritten ? "write limit" : "neither");
    EXPECT_TRUE(unanswered || unwritten) << log;
    miner_->Signal(SIGINT);
    EXPECT_EQ(miner_->Wait(), 0);
  }

  std::unique_ptr<Pool> pool_;
  std::unique_ptr<StallingRelay> relay_;
  std::unique_ptr<Subprocess> lines_;
  std::unique_ptr<Subprocess> miner_;
  Clock::time_point stalledAt_;
};

// The miner's requests go into the system's buffers, which take them, and
// none is answered.
TEST_F(StalledPoolTest, APoolThatStopsReadingIsLeftAndTheNextConnectionTakesProofs) {
  ASSERT_NO_FATAL_FAILURE(StartAndStall(false));
  ExpectTheMinerToLeaveAndMineOn();
}

TEST_F(StalledPoolTest, APoolWhoseSendPathStallsIsLeftAndTheNextConnectionTakesProofs) {
  ASSERT_NO_FATAL_FAILURE(StartAndStall(true));
  ExpectTheMinerToLeaveAndMineOn();
}

// The stop gives the proofs in flight their grace, and then ends them each
// with its line, though their frames wait behind a write the relay does not
// take.
TEST_F(StalledPoolTest, OneSigtermEndsTheMinerWithinFiveSecondsWhileItsWritesStall) {
  ASSERT_NO_FATAL_FAILURE(StartAndStall(true));
  const auto signalled = Clock::now();
  miner_->Signal(SIGTERM);
  const int status = miner_->Wait(std::chrono::seconds(30));
  const double stopped = Seconds(Clock::now() - signalled);
  RecordProperty("sigterm_to_exit_s", std::to_string(stopped));
  EXPECT_EQ(status, 0) << miner_->Out();
  EXPECT_LT(stopped, 5.0);
  const std::string log = miner_->Out();
  EXPECT_TRUE(test_support::HasLine(log, {"level=error msg=\"submit proof error\"", "error=\"dropped at shutdown\""}))
      << log;
}

}  // namespace
