// Memory under a flood of found proofs: the Nock miner on the engine
// library's stand-in kernel, mining a job on which every attempt finds a
// proof, each submitted through the wrapper's request call. The pool here
// answers at once, or after a delay that keeps submissions in flight. Reports
// the resident bytes the process gained per 1000 submissions once warm: about
// 0 while memory stays bounded.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "logging/logging.h"
#include "miner/chain/nock/miner.h"
#include "program/linked_engine.h"
#include "miner_bench_support.h"
#include "proc_status.h"

namespace {

namespace nock = client::miner::chain::nock;
namespace base = client::miner::base;
using bench_support::kMiB;
using bench_support::StatusField;

// A pool that answers every request after `delay` and counts them.
class CountingPool : public bench_support::QuietService {
 public:
  explicit CountingPool(std::chrono::microseconds delay) : delay_(delay) {}

  std::expected<client::entity::BinaryMessage, base::Error> Request(std::span<const std::uint8_t>,
                                                                    client::constDef::CoinName,
                                                                    const std::function<void()>& waiting) override {
    waiting();
    std::this_thread::sleep_for(delay_);
    {
      std::lock_guard lock(mu_);
      ++answered_;
    }
    grown_.notify_all();
    return client::entity::BinaryMessage();
  }

  // Waits until `count` more requests have been answered.
  void Await(std::uint64_t count) {
    std::unique_lock lock(mu_);
    const std::uint64_t target = answered_ + count;
    grown_.wait(lock, [&] { return answered_ >= target; });
  }

 private:
  const std::chrono::microseconds delay_;
  std::mutex mu_;
  std::condition_variable grown_;
  std::uint64_t answered_ = 0;
};

void SubmissionFlood(benchmark::State& state) {
  constexpr std::uint64_t kBatch = 1000;
  setenv("NOCK_MEM_RATIO", "1", 1);  // the stand-in kernel needs little stack
  client::logging::Init("", "miner.log", "warn", 0, false);
  CountingPool pool(std::chrono::microseconds(state.range(0)));
  nock::MinerOptions options;
  options.service = &pool;
  options.config = std::make_shared<client::config::SharedConfig>();
  options.engine = &client::program::LinkedEngine();
  options.threadsFlag = 1;
  nock::Miner miner(std::move(options));
  (void)miner.Start();
  (void)miner.NewMiningInfo(bench_support::StandInJob(test_pool::kFindMode));  // %find: a proof at every attempt
  pool.Await(5 * kBatch);  // warm: threads, arenas and buffers in place
  const double warm = StatusField("VmRSS").value_or(0);
  for (auto _ : state) pool.Await(kBatch);
  const double batches = static_cast<double>(state.iterations());
  state.counters["resident_bytes_per_1000"] = (StatusField("VmRSS").value_or(0) - warm) / batches;
  state.counters["resident_MiB"] = StatusField("VmRSS").value_or(0) / kMiB;
  state.counters["submissions_per_s"] = benchmark::Counter(batches * kBatch, benchmark::Counter::kIsRate);
}
// Pool answer delay in microseconds: at once, and slow enough to keep the
// submission limit full.
BENCHMARK(SubmissionFlood)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond)->MinTime(5)->UseRealTime();

}  // namespace
