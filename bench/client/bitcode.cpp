// Scrambling speed of a pool frame on each path of the frame scrambler.
#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

#include "miner/util/bitcode.h"
#include "pkg/xor/xor.h"

namespace {

namespace xr = client::pkg::xor_;

// Times `Path` scrambling the frame in place: source and destination are the same buffer, so each
// iteration works on the previous iteration's output.
template <auto Path>
void Scramble(benchmark::State& state) {
  std::vector<std::uint8_t> key(32);
  // The key holds the bytes 1 through 32.
  std::iota(key.begin(), key.end(), 1);
  std::vector<std::uint8_t> frame(static_cast<size_t>(state.range(0)), 0x5a);
  for (auto _ : state) {
    Path(frame, frame, std::span<const std::uint8_t, 32>(key));
    benchmark::DoNotOptimize(frame.data());
  }
  // Throughput is iterations times frame length; for example, 3 iterations on a 256-byte frame
  // count 768 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// A plain function around XorBytes, so that Scramble can take it as a template argument.
void Bytes(std::span<std::uint8_t> d, std::span<const std::uint8_t> s, std::span<const std::uint8_t, 32> k) {
  xr::XorBytes(d, s, k);
}

void Avx2(benchmark::State& state) {
  // Hosts without AVX2 skip this benchmark instead of calling the AVX2 path.
  if (!xr::HasAvx2()) return state.SkipWithError("no AVX2");
  Scramble<xr::avx256_xor>(state);
}

void Avx(benchmark::State& state) {
  if (!xr::HasAvx()) return state.SkipWithError("no AVX");
  Scramble<xr::avx128_xor>(state);
}

// Calls BitCodeC directly with a 16-byte key, not through Scramble.
void WordPath(benchmark::State& state) {
  std::vector<std::uint8_t> key(16, 0x33);
  std::vector<std::uint8_t> frame(static_cast<size_t>(state.range(0)), 0x5a);
  for (auto _ : state) {
    client::miner::util::BitCodeC(frame, key);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Each path runs on a 256-byte frame and on a 65536-byte frame.
BENCHMARK(Avx2)->Arg(256)->Arg(64 << 10);
BENCHMARK(Avx)->Arg(256)->Arg(64 << 10);
BENCHMARK(Scramble<Bytes>)->Name("ByteLoop")->Arg(256)->Arg(64 << 10);
BENCHMARK(WordPath)->Arg(256)->Arg(64 << 10);

}  // namespace
