// The Cheetah scalar multiplication and the Argon2 jet, the latter beside
// Debian's argon2 command on the same inputs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "prover_jets/jets/cheetah_jets.h"
#include "prover_jets/jets/crypto_jets.h"

namespace {

using bench_support::tuple;
using vm::noun::Atom;
using vm::noun::D;
using vm::noun::Noun;

// Coefficients are reduced modulo P, so each lies in [0, P).
constexpr uint64_t P = 0xffff'ffff'0000'0001ULL;

vm::interpreter::Context make_context() {
  // A 2^24-word stack holds the samples and the jet's products.
  return vm::interpreter::Context(vm::mem::NockStack(uint64_t{1} << 24, 0), nullptr);
}

Noun random_f6(vm::interpreter::Context& context, std::mt19937_64& random) {
  std::vector<Noun> coefficients;
  // Each of the six coefficients is drawn below P and stored as an atom, and the six atoms become
  // one tuple.
  for (int i = 0; i < 6; ++i) coefficients.push_back(Atom::new_from_u64(context.stack, random() % P));
  return vm::noun::Cell::new_tuple(context.stack, coefficients);
}

void BM_ChScal255BitScalar(benchmark::State& state) {
  auto context = make_context();
  std::mt19937_64 random(255);
  std::vector<uint8_t> scalar(32);
  for (auto& byte : scalar) byte = static_cast<uint8_t>(random());
  // A top byte of 0x7f sets bit 254 and clears bit 255, so the scalar has exactly 255 bits, as the
  // benchmark's name says.
  scalar[31] = 0x7f;
  const Noun n = Atom::from_le_bytes(context.stack, scalar);
  // The sample is the scalar, two random six-coefficient values, and 1.
  const Noun sample =
      tuple(context, {n, random_f6(context, random), random_f6(context, random), D(1)});
  bench_support::run_jet(state, context, prover_jets::jets::cheetah_jets::ch_scal_jet,
                         bench_support::gate(context, sample));
}
BENCHMARK(BM_ChScal255BitScalar)->Unit(benchmark::kMicrosecond);

// m = 64 MiB, t = 3, p = 1, a 32-byte tag of "password" under "somesalt".
constexpr uint64_t MEMORY_KIB = 1 << 16;

Noun octs(vm::interpreter::Context& context, std::string_view text) {
  // The text is reversed before the little-endian read, so its first character lands in the atom's
  // highest byte. The recorded length is the text's byte count, 8 for "password".
  std::vector<uint8_t> reversed(text.rbegin(), text.rend());
  return tuple(context, {D(text.size()), Atom::from_le_bytes(context.stack, reversed)});
}

void BM_Argon2idJet(benchmark::State& state) {
  auto context = make_context();
  // The 32, 1, MEMORY_KIB and 3 match the tag length, p, m and t in the comment above. 'i' | ('d'
  // << 8) holds the characters i and d in little-endian order.
  const Noun door_sample = tuple(context, {D(32), D('i' | ('d' << 8)), D(0x13), D(1),
                                           D(MEMORY_KIB), D(3), tuple(context, {D(0), D(0)}),
                                           tuple(context, {D(0), D(0)})});
  const Noun subject =
      tuple(context, {D(0), tuple(context, {octs(context, "password"), octs(context, "somesalt")}),
                      tuple(context, {D(0), door_sample, D(0)})});
  bench_support::run_jet(state, context, prover_jets::jets::crypto_jets::argon2_jet, subject);
}
BENCHMARK(BM_Argon2idJet)->Unit(benchmark::kMillisecond);

void BM_Argon2idCommand(benchmark::State& state) {
  // These are the jet's parameters on the command line: -k takes kibibytes (65536), and -l 32 sets
  // the tag length. printf adds no newline, so the password bytes match octs("password"). -r
  // output is discarded.
  const std::string command =
      "printf password | argon2 somesalt -id -t 3 -k " + std::to_string(MEMORY_KIB) +
      " -p 1 -l 32 -r > /dev/null";
  for (auto _ : state) {
    // Each iteration starts a shell and the command, so the time includes process start-up. A
    // nonzero exit status marks the run as skipped.
    if (std::system(command.c_str()) != 0) state.SkipWithError("argon2 command failed");
  }
}
BENCHMARK(BM_Argon2idCommand)->Unit(benchmark::kMillisecond);

}  // namespace
