// A miner of the C interface against its input: refusing a block header that
// its stack cannot hold (a 53 MB text of a chain of 80,000,000 cells, on the
// default stack of 53,687,091 words), with the call's time and the process's
// peak resident memory during it; and a no-block mining step with a 1 KB and
// a 1 MB header text, whose fields a miner decodes once for as long as the
// task stays the same.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "client/proc_status.h"
#include "ffi/base64.h"
#include "ffi/nock_ffi.h"
#include "mining_task.h"
#include "nockhost/noun/slab.h"

namespace {

using bench_support::mining_task;
using bench_support::noun_text;
using nockhost::noun::slab::NounSlab;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

// The noun text of [0 [0 ... [0 0]]] with `cells` cells (an even count),
// written bit by bit: each cell and its head 0 take the four jam bits 1001, two
// cells the byte 0x99, and the last tail 0 the bits 01.
std::string zero_chain_text(uint64_t cells) {
  std::vector<uint8_t> jam(cells / 2, 0x99);
  jam.push_back(0x02);
  return ffi::base64::encode(jam);
}

// A list of random 62-bit atoms whose noun text takes about `bytes`.
std::string header_text(uint64_t bytes) {
  NounSlab slab;
  std::mt19937_64 random(7);
  Noun list = D(0);
  for (uint64_t i = 0; i < bytes * 3 / 38; ++i) list = Cell::new_(slab, D(random() >> 2), list);
  return noun_text(list);
}

// Peak resident memory since the last reset; writing 5 to clear_refs resets it.
void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Step {
  int32_t status;
  uint8_t* poke = nullptr;
  uint64_t poke_len = 0;
  uint8_t* nonce = nullptr;
  uint64_t nonce_len = 0;
};

Step step(NockMiner* miner, const std::string& payload, const std::string& nonce) {
  Step out{};
  out.status = nock_miner_mining_once(miner, payload.data(), payload.size(), nonce.data(), nonce.size(), &out.poke,
                                      &out.poke_len, &out.nonce, &out.nonce_len);
  if (out.status == 0) {
    free_mining_result(out.poke);
    free_mining_result(out.nonce);
  }
  return out;
}

void BM_RefuseHeaderBeyondTheStack(benchmark::State& state) {
  const std::string payload = mining_task("find", zero_chain_text(80'000'000));
  const std::string nonce = noun_text(D(7));
  NockMiner* miner = create_nock_miner(-1);
  for (auto _ : state) {
    reset_peak_resident();
    const double before = bench_support::StatusField("VmRSS").value_or(0);
    if (step(miner, payload, nonce).status != -4) state.SkipWithError("the header was not refused");
    state.counters["resident_before_MiB"] = before / bench_support::kMiB;
    state.counters["peak_resident_MiB"] = bench_support::StatusField("VmHWM").value_or(0) / bench_support::kMiB;
  }
  state.counters["payload_MiB"] = static_cast<double>(payload.size()) / bench_support::kMiB;
  free_nock_miner(miner);
}
BENCHMARK(BM_RefuseHeaderBeyondTheStack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same task at every step, as a mining thread sends it until the job
// changes; the kernel misses at once.
void BM_StepWithHeader(benchmark::State& state) {
  const std::string payload = mining_task("miss", header_text(static_cast<uint64_t>(state.range(0))));
  NounSlab slab;
  const std::string nonce = noun_text(Cell::new_tuple(slab, {D(1), D(2), D(3), D(4), D(5)}));
  NockMiner* miner = create_nock_miner(-1);
  for (auto _ : state) {
    if (step(miner, payload, nonce).status != 0) state.SkipWithError("step failed");
  }
  state.counters["payload_bytes"] = static_cast<double>(payload.size());
  free_nock_miner(miner);
}
BENCHMARK(BM_StepWithHeader)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
