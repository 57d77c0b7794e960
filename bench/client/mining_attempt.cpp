// A no-block attempt through the client's mining path beside the bare engine
// step, on the stand-in kernel's %miss mode, which answers at once with the
// next nonce. The client's attempt is the Nock miner's own thread at work:
// the job's task built once, the nonce kept as jam bytes and turned into noun
// text for each call, the binding's copies of the outputs and the attempt
// count. The bare step calls nock_miner_mining_once in a loop with a task and
// a nonce text made beforehand. Both report attempts per second; the gap is
// what the client adds to an attempt, which the client's attempt on an engine
// that answers at once shows alone.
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
#include "jobs.h"
#include "miner_bench_support.h"

namespace {

namespace nock = client::miner::chain::nock;
namespace api = client::pkg::nock::api;

constexpr std::int64_t kBatch = 1000;  // engine steps per iteration of the bare step

// Mining steps returned, counted by both steps below.
std::atomic<std::int64_t> gSteps{0};

// The linked engine's step.
std::int32_t CountedMiningOnce(::NockMiner* miner, const char* payload, std::uint64_t payloadLen, const char* nonce,
                               std::uint64_t nonceLen, std::uint8_t** poke, std::uint64_t* pokeLen,
                               std::uint8_t** next, std::uint64_t* nextLen) noexcept {
  const std::int32_t status = ::nock_miner_mining_once(miner, payload, payloadLen, nonce, nonceLen, poke, pokeLen,
                                                       next, nextLen);
  ++gSteps;
  return status;
}

// A step that answers at once: no proof and a nonce of 40 bytes.
std::int32_t InstantMiningOnce(::NockMiner*, const char*, std::uint64_t, const char*, std::uint64_t,
                               std::uint8_t** poke, std::uint64_t* pokeLen, std::uint8_t** next,
                               std::uint64_t* nextLen) noexcept {
  constexpr std::uint64_t kNonceBytes = 40;
  *poke = static_cast<std::uint8_t*>(std::malloc(1));
  *pokeLen = 0;
  *next = static_cast<std::uint8_t*>(std::calloc(kNonceBytes, 1));
  *nextLen = kNonceBytes;
  ++gSteps;
  return 0;
}

using Step = decltype(&::nock_miner_mining_once);

// The instant engine's self-test answer is the empty poke.
nock::SelfTestVector InstantSelfTest() {
  nock::SelfTestVector vector = nock::BuiltInSelfTest();
  vector.expectedDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  return vector;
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
  const std::string task = nock::EncodeTask(nock::TaskOf(*bench_support::StandInJob(test_pool::kMissMode)));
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

// On the linked engine with `step` as its mining step.
void BM_ClientAttempt(benchmark::State& state, Step step, nock::SelfTestVector selfTest, std::int64_t batch) {
  Prepare();
  api::Engine engine = client::program::LinkedEngine();
  engine.nock_miner_mining_once = step;
  bench_support::QuietService pool;  // never asked: no attempt finds a proof
  nock::MinerOptions options;
  options.service = &pool;
  options.config = std::make_shared<client::config::SharedConfig>();
  options.engine = &engine;
  options.selfTest = std::move(selfTest);
  options.threadsFlag = 1;
  options.pause = std::chrono::milliseconds(1);
  nock::Miner miner(std::move(options));
  (void)miner.NewMiningInfo(bench_support::StandInJob(test_pool::kMissMode));
  (void)miner.Start();
  const auto awaitSteps = [](std::int64_t target) {
    while (gSteps < target) std::this_thread::sleep_for(std::chrono::microseconds(100));
  };
  awaitSteps(gSteps + batch);  // warm: the self-test and the first attempts are behind
  std::int64_t target = gSteps;
  for (auto _ : state) awaitSteps(target += batch);
  state.counters["attempts_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * batch),
                                                        benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EngineStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ClientAttempt, stand_in, CountedMiningOnce, nock::BuiltInSelfTest(), kBatch)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ClientAttempt, instant_engine, InstantMiningOnce, InstantSelfTest(), 100 * kBatch)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
