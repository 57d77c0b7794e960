// The serf thread seen from the mining side: starting one on the stand-in
// kernel until its handshake, one poke's round trip through the request
// channel, and starting one on a synthetic kernel jam of the real miner
// kernel's size (18,319,824 bytes), dominated by hashing and cueing it.
// Serfs get the default stack of 53,687,091 words and the prover's jet rows.

#include <benchmark/benchmark.h>

#include <random>
#include <stdexcept>

#include "ffi/poke.h"
#include "nockhost/app/wire.h"
#include "nockhost/kernel/form/handle.h"
#include "prover_jets/hot.h"
#include "standin/kernel.h"
#include "vm/serialization.h"

namespace {

using nockhost::kernel::form::SerfBootConfig;
using nockhost::kernel::form::SerfHandle;
using nockhost::noun::slab::NounSlab;
using vm::mem::NockStack;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

constexpr uint64_t DEFAULT_STACK_WORDS = 53'687'091;
constexpr size_t MINER_KERNEL_JAM_BYTES = 18'319'824;

SerfBootConfig config(std::vector<uint8_t> jam) {
  SerfBootConfig config{};
  config.kernel_jam = std::move(jam);
  config.prover_hot_state = prover_jets::hot::produce_prover_hot_state();
  config.stack_words = DEFAULT_STACK_WORDS;
  return config;
}

SerfHandle boot(std::vector<uint8_t> jam) {
  auto handle = SerfHandle::new_(config(std::move(jam)));
  if (!handle) throw std::runtime_error("serf did not boot");
  return std::move(*handle);
}

// The stand-in with a list of distinct random atoms beside its boot formula,
// jammed and padded with zero bytes (which cue ignores) to the miner kernel's
// size.
std::vector<uint8_t> synthetic_miner_kernel() {
  NockStack stack(DEFAULT_STACK_WORDS, 0);
  std::mt19937_64 random(17);
  Noun payload = D(0);
  for (int i = 0; i < 1'780'000; ++i) payload = Cell::new_(stack, D(random() >> 1), payload);
  const Noun standin = kernels::standin::kernel(stack);
  std::vector<uint8_t> jam = NounSlab::of(Cell::new_(stack, standin.as_cell_unchecked().head(), payload)).jam();
  if (jam.size() > MINER_KERNEL_JAM_BYTES) throw std::runtime_error("synthetic kernel too large");
  jam.resize(MINER_KERNEL_JAM_BYTES, 0);
  return jam;
}

void BM_BootToHandshake(benchmark::State& state) {
  const std::vector<uint8_t> jam = kernels::standin::kernel_jam();
  for (auto _ : state) benchmark::DoNotOptimize(boot(jam));
}
BENCHMARK(BM_BootToHandshake)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BootSyntheticMinerKernel(benchmark::State& state) {
  const std::vector<uint8_t> jam = synthetic_miner_kernel();
  for (auto _ : state) benchmark::DoNotOptimize(boot(jam));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * jam.size()));
}
BENCHMARK(BM_BootSyntheticMinerKernel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// [%miss [header [nonce [target pow_len]]]] with a five-element nonce.
NounSlab missing_cause() {
  NounSlab cause;
  const Noun mode = nockhost::app::wire::text_atom(cause, "miss");
  const Noun nonce = Cell::new_tuple(cause, {D(2), D(3), D(4), D(5), D(6)});
  cause.set_root(Cell::new_tuple(cause, {mode, D(1), nonce, D(7), D(64)}));
  return cause;
}

// The serf's own work for one poke, without the channel: the event, the
// compaction after it and the copies of cause and effects.
void BM_SerfPokeOnItsThread(benchmark::State& state) {
  const std::vector<uint8_t> jam = kernels::standin::kernel_jam();
  const auto rows = prover_jets::hot::produce_prover_hot_state();
  nockhost::kernel::form::Serf serf = nockhost::kernel::form::Serf::new_(
      NockStack(DEFAULT_STACK_WORDS, 0), nockhost::kernel::form::SerfInputs{jam, rows, std::nullopt, std::nullopt, {}});
  const auto wire = ffi::poke::candidate_wire();
  for (auto _ : state) {
    const Noun cause = missing_cause().copy_to_stack(serf.context.stack);
    const auto effects = serf.poke(wire, cause);
    if (!effects) state.SkipWithError("poke failed");
    benchmark::DoNotOptimize(effects);
  }
}
BENCHMARK(BM_SerfPokeOnItsThread)->Unit(benchmark::kMicrosecond);

// One mining poke that misses, from building its cause to reading its effects.
void BM_PokeRoundTrip(benchmark::State& state) {
  const SerfHandle handle = boot(kernels::standin::kernel_jam());
  const auto wire = ffi::poke::candidate_wire();
  for (auto _ : state) {
    auto effects = handle.poke(wire, missing_cause()).wait();
    if (!effects) state.SkipWithError("poke failed");
    benchmark::DoNotOptimize(effects);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PokeRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

}  // namespace
