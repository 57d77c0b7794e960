// Miners of the C interface: what a no-block mining step costs beyond the
// kernel's own work, set beside the serf's bare poke round trip in the same
// process; total steps per second of one to four miners each stepping on its
// own thread; how long creating a miner takes (the embedded stand-in kernel,
// and a synthetic kernel as large as the real one), and how much resident
// memory each miner holds.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ffi/env.h"
#include "ffi/miner.h"
#include "ffi/nock_ffi.h"
#include "ffi/poke.h"
#include "mining_task.h"
#include "nockhost/app/wire.h"
#include "nockhost/noun/slab.h"
#include "standin/kernel.h"
#include "vm/mem.h"

namespace {

using bench_support::noun_text;
using nockhost::noun::slab::NounSlab;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

constexpr uint64_t kRealKernelBytes = 18'319'824;

// The jam of the stand-in kernel carrying `filler` random bytes as an atom
// beside its state.
std::vector<uint8_t> padded_kernel_jam(uint64_t filler) {
  vm::mem::NockStack stack(uint64_t{1} << 23, 0);
  using namespace kernels::standin;
  std::vector<uint8_t> bytes(filler);
  std::mt19937_64 random(1);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
  bytes.back() = 0xff;
  const Noun padding = vm::noun::Atom::from_le_bytes(stack, bytes);
  const Noun core = Cell::new_tuple(stack, {battery(stack, load_arm(stack), peek_arm(stack), poke_arm(stack)), D(0), padding});
  return NounSlab::of(raw_kernel(stack, core)).jam();
}

// A stand-in kernel whose jam is exactly as long as the real kernel's.
std::vector<uint8_t> real_sized_kernel_jam() {
  const uint64_t guess = kRealKernelBytes - 4096;
  return padded_kernel_jam(guess + (kRealKernelBytes - padded_kernel_jam(guess).size()));
}

uint64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

std::string missing_task() { return bench_support::mining_task("miss", bench_support::text_atom("head")); }

// Steps on %miss until the benchmark ends: the kernel answers at once, so
// the time is the library's and the serf's round trip.
void step_until_done(benchmark::State& state, NockMiner* miner) {
  NounSlab slab;
  const std::string task = missing_task();
  const std::string nonce = noun_text(Cell::new_tuple(slab, {D(1), D(2), D(3), D(4), D(5)}));
  for (auto _ : state) {
    uint8_t* poke = nullptr;
    uint8_t* next = nullptr;
    uint64_t poke_len = 0, next_len = 0;
    if (nock_miner_mining_once(miner, task.data(), task.size(), nonce.data(), nonce.size(), &poke, &poke_len, &next,
                               &next_len) != 0) {
      state.SkipWithError("step failed");
      break;
    }
    free_mining_result(poke);
    free_mining_result(next);
  }
  state.SetItemsProcessed(state.iterations());
}

// With the argument 1, the calling thread and the miner's serf share the
// thread's own CPU, the one at its index in the CPU list, so that a hand-over
// is a switch on one CPU and the rest of the machine moves the figures less.
// The calling thread gets its CPUs back, since threads made later take its
// mask.
class Placement {
 public:
  explicit Placement(const benchmark::State& state)
      : core_(state.range(0) == 1 ? state.thread_index() : -1) {
    sched_getaffinity(0, sizeof cpus_, &cpus_);
  }
  ~Placement() { sched_setaffinity(0, sizeof cpus_, &cpus_); }
  Placement(const Placement&) = delete;
  Placement& operator=(const Placement&) = delete;

  int32_t serf_core() const { return core_; }
  // Pins the calling thread beside the serf; false when that fails.
  bool pin(NockMiner* miner) const { return core_ < 0 || nock_miner_set_cpu_affinity(miner, core_) == 0; }

 private:
  int32_t core_;
  cpu_set_t cpus_;
};

void BM_NoBlockStep(benchmark::State& state) {
  const Placement placement(state);
  NockMiner* miner = create_nock_miner(placement.serf_core());
  if (!placement.pin(miner)) state.SkipWithError("cannot pin");
  step_until_done(state, miner);
  free_nock_miner(miner);
}
BENCHMARK(BM_NoBlockStep)->ArgName("pinned")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
// One miner per thread, as the client runs them: items per second is the
// steps of all threads together.
BENCHMARK(BM_NoBlockStep)
    ->Name("BM_NoBlockStepPerThread")
    ->ArgName("pinned")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(2)
    ->Threads(4);

// The serf's side of a step alone: a poke of a ready cause [%miss [1 [nonce
// [7 64]]]] through the request channel and its reply, on a miner of the
// same kernel and stack.
void BM_PokeRoundTrip(benchmark::State& state) {
  const Placement placement(state);
  const auto miner = ffi::miner::create_miner(kernels::standin::kernel_jam(), placement.serf_core(),
                                              ffi::env::read_engine_env(nullptr, nullptr));
  if (!placement.pin(miner.get())) state.SkipWithError("cannot pin");
  const auto wire = ffi::poke::candidate_wire();
  for (auto _ : state) {
    NounSlab cause;
    const Noun nonce = Cell::new_tuple(cause, {D(2), D(3), D(4), D(5), D(6)});
    cause.set_root(Cell::new_tuple(cause, {nockhost::app::wire::text_atom(cause, "miss"), D(1), nonce, D(7), D(64)}));
    auto effects = miner->serf_handle->poke(wire, std::move(cause)).wait();
    if (!effects) state.SkipWithError("poke failed");
    benchmark::DoNotOptimize(effects);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PokeRoundTrip)->ArgName("pinned")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

void BM_CreateStandinMiner(benchmark::State& state) {
  for (auto _ : state) {
    NockMiner* miner = create_nock_miner(-1);
    if (miner == nullptr) {
      state.SkipWithError("no miner");
      break;
    }
    free_nock_miner(miner);
  }
}
BENCHMARK(BM_CreateStandinMiner)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CreateRealSizedMiner(benchmark::State& state) {
  const std::vector<uint8_t> jam = real_sized_kernel_jam();
  if (jam.size() != kRealKernelBytes) {
    state.SkipWithError("synthetic kernel has the wrong size");
    return;
  }
  const ffi::env::EngineEnv env = ffi::env::read_engine_env(nullptr, nullptr);
  for (auto _ : state) {
    if (!ffi::miner::create_miner(jam, -1, env)) {
      state.SkipWithError("no miner");
      break;
    }
  }
}
BENCHMARK(BM_CreateRealSizedMiner)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Resident memory a booted miner adds once it has mined, over eight miners.
void BM_ResidentBytesPerMiner(benchmark::State& state) {
  constexpr int kMiners = 8;
  for (auto _ : state) {
    const uint64_t before = resident_bytes();
    std::vector<NockMiner*> miners;
    const std::string task = missing_task();
    const std::string nonce = noun_text(D(7));
    for (int i = 0; i < kMiners; ++i) {
      miners.push_back(create_nock_miner(-1));
      uint8_t* poke = nullptr;
      uint8_t* next = nullptr;
      uint64_t poke_len = 0, next_len = 0;
      nock_miner_mining_once(miners.back(), task.data(), task.size(), nonce.data(), nonce.size(), &poke, &poke_len,
                             &next, &next_len);
      free_mining_result(poke);
      free_mining_result(next);
    }
    state.counters["resident_bytes_per_miner"] = static_cast<double>(resident_bytes() - before) / kMiners;
    for (NockMiner* miner : miners) free_nock_miner(miner);
  }
}
BENCHMARK(BM_ResidentBytesPerMiner)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
