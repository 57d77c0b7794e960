#pragma once
// The Nock miner: one mining thread per configured thread, each driving its
// own engine miner. A thread builds the mining task of the current job once,
// attempts from a known nonce in an endless loop, goes on from the nonce the
// engine reports after a miss and from a fresh one after a find (the engine
// hands back the winning nonce, which would find the same proof again),
// submits every found proof as a binary request and counts every finished
// attempt. Nonces stay jam bytes in the client; the engine takes them as
// noun text. A new job interrupts the attempts of every thread. The first
// engine miner created, whichever thread's, is checked against the built-in
// known answer, out of reach of the jobs' interruptions, and no thread mines
// before it has passed.
//
// A mining thread keeps mining through the engine's failures: an engine
// miner that cannot be created is tried again later, one whose serf thread
// has ended is freed and a new one created for the same core, and a job the
// engine fails on before any attempt on it has succeeded, or on which the
// serf of the thread's new engine miner ends as well, is dropped for the
// last job mined.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/shared_config.h"
#include "miner/base/miner.h"
#include "miner/base/service.h"
#include "miner/chain/nock/current_job.h"
#include "miner/chain/nock/embedded_kernel.h"
#include "miner/chain/nock/mining_info.h"
#include "miner/chain/nock/self_test.h"
#include "miner/chain/nock/submission.h"
#include "miner/chain/nock/thread_plan.h"
#include "miner/util/hash_speed_calculator.h"
#include "pkg/nock/api/nock_miner.h"
#include "utils/start_time.h"

namespace client::miner::chain::nock {

struct MinerOptions {
  base::Service* service = nullptr;  // the wrapper; outlives the miner
  std::shared_ptr<const config::SharedConfig> config;
  const pkg::nock::api::Engine* engine = nullptr;
  std::int64_t threadsFlag = 0;  // the flag `threads`
  SelfTestVector selfTest = BuiltInSelfTest();
  EmbeddedKernel kernel = BuiltInKernel();  // named by the line that starts mining
  std::chrono::milliseconds pause{1000};  // every wait of the mining loop
  // The waits between creations of a thread's engine miner after one failed,
  // or after a serf ended that its job cannot be blamed for: this, doubling
  // up to the longest, until an attempt succeeds. A new job ends a wait.
  std::chrono::milliseconds firstCreationWait{1000};
  std::chrono::milliseconds longestCreationWait{60000};
  // Found proofs whose submission has not finished. At the limit a mining
  // thread waits for one to end before it submits the next, so a pool that
  // answers slower than proofs are found holds the miner back instead of
  // piling up one blocked thread per proof.
  int maxSubmissionsInFlight = 64;
  std::int64_t speedLogPeriodMs = 180000;
};

class Miner : public base::MinerOf<MiningInfo> {
 public:
  explicit Miner(MinerOptions options);
  // Stops the miner and waits for the submissions in flight: the program's
  // stop ends its miner here.
  ~Miner() override;
  Miner(const Miner&) = delete;
  Miner& operator=(const Miner&) = delete;

  // The average attempt rate per minute, truncated.
  std::uint64_t GetCapacity() override;
  std::uint64_t GetRealCapacity() override;
  entity::Params MinerStatus() override;
  // Makes the job current, then interrupts the running attempts.
  base::Status NewMiningInfo(std::shared_ptr<const MiningInfo> info) override;
  bool ShowMiningInfoLog() override;
  // Starts the mining threads and the speed log.
  base::Status Start() override;
  // No attempt starts from now on, and the attempts in progress are
  // cancelled. Returns once every mining thread has ended and the request
  // of every proof found waits for its reply at the service (or has ended),
  // so that whatever grace the connection's close gives its requests covers
  // each: a proof that waits for room at the submission limit goes at once
  // then, past the limit by at most one a thread. The speed log stops;
  // submissions in flight go on.
  void Stop() override;
  void UpdateStatus() override;

  // Interrupts the attempt of every engine miner.
  void Cancel();
  const ThreadPlan& Plan() const { return plan_; }

 private:
  using EngineMiner = std::shared_ptr<pkg::nock::api::NockMiner>;

  // What one mining thread keeps between passes.
  struct ThreadState {
    std::shared_ptr<const MiningInfo> job;      // the job its task was built from
    std::string task;                           // that job's task
    Bytes nonce;                                // jam bytes of the next attempt's nonce; empty: draw one
    std::chrono::milliseconds creationWait{0};  // before the next creation of its engine miner
    // The job its last engine miner's serf ended on, until an attempt succeeds.
    std::shared_ptr<const MiningInfo> endedOn;
    std::uint64_t jobsSeen = 0;  // the jobs given when it last looked at the current one
  };

  // The body of mining thread `thread`: its engine miner, then passes until
  // the miner stops, with a new engine miner whenever a serf ends.
  void RunMiningThread(std::int64_t thread);
  // One pass: waits (for a job or a nonce) or makes one attempt. False when
  // the engine miner's serf has ended.
  bool Pass(const pkg::nock::api::NockMiner& engineMiner, ThreadState& state);
  bool DrawNonce(ThreadState& state);
  bool Attempt(const pkg::nock::api::NockMiner& engineMiner, ThreadState& state);
  bool AttemptFailed(const pkg::nock::api::NockMiner& engineMiner, ThreadState& state, const std::string& error,
                     bool interrupted);
  // Drops the job that ended two engine miners' serfs in a row, or makes
  // the next creation wait longer when the job is not to blame.
  void SerfEnded(ThreadState& state, const std::string& error);
  // Goes back to the last job mined, with an error line, unless an attempt
  // on `job` has succeeded or it is no longer current.
  bool RefuseJob(const std::shared_ptr<const MiningInfo>& job, const std::string& error);
  // An engine miner for the thread's core, registered for cancels once the
  // self-test has passed, created after the thread's wait and created again
  // after longer ones while the engine cannot. None when the miner stops
  // first.
  EngineMiner CreateEngineMiner(std::int64_t thread, ThreadState& state);
  // The creation wait after `wait`: the first, then twice the last, up to
  // the longest.
  std::chrono::milliseconds Longer(std::chrono::milliseconds wait) const;
  // A new engine miner for the thread's core; none, with an error line, when
  // the engine cannot create one.
  EngineMiner NewEngineMiner(std::int64_t thread);
  // Tests the first engine miner created; the others wait for that test to
  // pass. False when the miner stops first.
  bool Tested(const pkg::nock::api::NockMiner& engineMiner);
  bool SelfTest(const pkg::nock::api::NockMiner& engineMiner);
  // Starts the submission's thread once fewer than the limit are in flight,
  // or at once after the stop.
  void Submit(Submission submission);
  void TakeSubmissionRoom();
  void submitNonce(Submission submission);
  // A submission's request waits for its reply at the service, or never
  // will.
  void HandedOn();
  void SubmissionEnded();
  void addMiner(std::int64_t thread, EngineMiner engineMiner);
  void removeMiner(std::int64_t thread);
  // Taken before an attempt; CancelledSince(mark) after it tells whether a
  // cancel may have interrupted it.
  std::uint64_t CancelMark() const;
  bool CancelledSince(std::uint64_t mark) const;
  void updateHashRate();
  // Sleeps for `wait`, less when the miner stops.
  void Pause(std::chrono::milliseconds wait);
  // Sleeps for the thread's creation wait, less when the miner stops or a
  // job has come since the thread last looked; it has seen every job then.
  void PauseBeforeCreation(ThreadState& state);

  const MinerOptions options_;
  ThreadPlan plan_;
  CurrentJob miningInfo_;  // read once per pass
  // The calls of Cancel begun and ended, so that a thread tells an attempt
  // a cancel may have interrupted from one that failed by itself: only a
  // cancel begun before the attempt ended and not ended before it began can.
  std::atomic<std::uint64_t> cancelsBegun_{0};
  std::atomic<std::uint64_t> cancelsEnded_{0};
  std::atomic<bool> selfTestDue_{true};  // until an engine miner is created
  const std::unique_ptr<util::HashSpeedCalculator> hashRate_;
  std::mutex minersMu_;  // guards miners_ and selfTestMiner_
  std::map<std::int64_t, EngineMiner> miners_;  // by thread index
  // The engine miner under the self-test, which only the miner's end
  // interrupts.
  const pkg::nock::api::NockMiner* selfTestMiner_ = nullptr;
  // What the waits of the mining threads end on, each changed under wakeMu_
  // so that no wait sleeps through it: the stop (set once by Stop), the
  // self-test's pass and the count of jobs given.
  std::mutex wakeMu_;
  std::condition_variable wake_;
  std::atomic<bool> stopping_{false};
  bool selfTestPassed_ = false;  // guarded by wakeMu_
  std::atomic<std::uint64_t> jobsGiven_{0};
  // The submissions started and not ended, and those of them that have not
  // handed their request to the service yet, each changed under
  // submissionsMu_: a mining thread at the limit waits for room until the
  // stop, the stop for every request to be handed on, the miner's end for
  // every submission to end.
  std::mutex submissionsMu_;
  std::condition_variable submissionsChanged_;
  int submissionsInFlight_ = 0;
  int submissionsNotHandedOn_ = 0;
  std::mutex stopMu_;  // one stop at a time
  std::vector<std::thread> threads_;
  std::optional<utils::StopSignal> speedTimer_;
};

}  // namespace client::miner::chain::nock
