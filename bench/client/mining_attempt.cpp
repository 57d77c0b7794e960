// A no-block attempt through the client's mining path beside the bare engine
// step, on the stand-in kernel's %miss mode, which answers at once with the
// next nonce. The client's attempt is the Nock miner's own thread at work:
// the job's task built once, the nonce kept as jam bytes and turned into noun
// text for each call, the binding's copies of the outputs and the attempt
// count. The bare step calls nock_miner_mining_once in a loop with a task and
// a nonce text made beforehand. Both report attempts per second; the gap is
// what the client adds to an attempt.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "logging/logging.h"
#include "miner/chain/nock/miner.h"
#include "miner/chain/nock/task.h"
#include "pkg/nock/api/nock_miner.h"
#include "program/linked_engine.h"
#include "miner_bench_support.h"

namespace {

namespace nock = client::miner::chain::nock;
namespace api = client::pkg::nock::api;

constexpr std::int64_t kBatch = 1000;

constexpr char kMiss[] = "wG9Lm5sD";  // the mode %miss: the next nonce at once

// The linked engine, counting the mining steps that return.
std::atomic<std::int64_t> gSteps{0};

std::int32_t CountedMiningOnce(::NockMiner* miner, const char* payload, std::uint64_t payloadLen, const char* nonce,
                               std::uint64_t nonceLen, std::uint8_t** poke, std::uint64_t* pokeLen,
                               std::uint8_t** next, std::uint64_t* nextLen) noexcept {
  const std::int32_t status = ::nock_miner_mining_once(miner, payload, payloadLen, nonce, nonceLen, poke, pokeLen,
                                                       next, nextLen);
  ++gSteps;
  return status;
}

const api::Engine& CountingEngine() {
  static const api::Engine engine = [] {
    api::Engine counting = client::program::LinkedEngine();
    counting.nock_miner_mining_once = CountedMiningOnce;
    return counting;
  }();
  return engine;
}

void Prepare() {
  setenv("NOCK_MEM_RATIO", "1", 1);  // the stand-in kernel needs little stack
  client::logging::Init("", "miner.log", "warn", 0, false);
}

void BM_EngineStep(benchmark::State& state) {
  Prepare();
  ::NockMiner* miner = create_nock_miner(-1);
  const auto nonce = api::RandomNonce(client::program::LinkedEngine());
  if (!miner || !nonce) {
    state.SkipWithError("no engine miner or nonce");
    return;
  }
  const std::string task = nock::EncodeTask(nock::TaskOf(*bench_support::StandInJob(kMiss)));
  for (auto _ : state) {
    for (std::int64_t i = 0; i < kBatch; ++i) {
      std::uint8_t* poke = nullptr;
      std::uint8_t* next = nullptr;
      std::uint64_t pokeLen = 0, nextLen = 0;
      if (nock_miner_mining_once(miner, task.data(), task.size(), nonce->data(), nonce->size(), &poke, &pokeLen,
                                 &next, &nextLen) != 0) {
        state.SkipWithError("the step failed");
        break;
      }
      free_mining_result(poke);
      free_mining_result(next);
    }
  }
  free_nock_miner(miner);
  state.counters["attempts_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * kBatch),
                                                        benchmark::Counter::kIsRate);
}

void BM_ClientAttempt(benchmark::State& state) {
  Prepare();
  bench_support::QuietService pool;  // never asked: no attempt finds a proof
  nock::MinerOptions options;
  options.service = &pool;
  options.config = std::make_shared<client::config::SharedConfig>();
  options.engine = &CountingEngine();
  options.threadsFlag = 1;
  options.pause = std::chrono::milliseconds(1);
  nock::Miner miner(std::move(options));
  (void)miner.NewMiningInfo(bench_support::StandInJob(kMiss));
  (void)miner.Start();
  const auto awaitSteps = [](std::int64_t target) {
    while (gSteps < target) std::this_thread::sleep_for(std::chrono::microseconds(100));
  };
  awaitSteps(gSteps + kBatch);  // warm: the self-test and the first attempts are behind
  std::int64_t target = gSteps;
  for (auto _ : state) awaitSteps(target += kBatch);
  state.counters["attempts_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * kBatch),
                                                        benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EngineStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClientAttempt)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
