// Throughput of the crypto jets on nouns: SHA-256 through shax (the atom's own
// bytes) and shay (a zero-padded copy), SHA-512 through shal, and AES-SIV
// through siva en in bytes per second; Ed25519 sign and veri per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_support.h"
#include "vm/interpreter.h"
#include "vm/jets/lock/aes.h"
#include "vm/jets/lock/ed.h"
#include "vm/jets/lock/sha.h"

namespace {

using bench_support::gate;
using vm::interpreter::Context;
using vm::jets::Jet;
using vm::noun::Atom;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

// 2^28 words; the mapping only costs what is touched.
constexpr uint64_t STACK_WORDS = uint64_t{1} << 28;

// The +1 keeps the last byte nonzero at every size used here, so the atom keeps its full length
// and the byte count stays true. For 64 bytes the top byte is (63·131 + 0 + 1) mod 256 = 62.
Atom filler(Context& context, size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 9) + 1);
  return Atom::from_le_bytes(context.stack, bytes);
}

// A byte count of 0 skips the bytes-per-second figure, so the Ed25519 results read as calls per
// second.
void run(benchmark::State& state, Context& context, Jet jet, Noun subject, int64_t bytes) {
  bench_support::run_jet(state, context, jet, subject);
  if (bytes > 0) state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

void BM_Shax(benchmark::State& state) {
  Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  // shax's sample is the atom itself, so it hashes the atom's own bytes.
  const Noun subject = gate(context, filler(context, static_cast<size_t>(state.range(0))));
  run(state, context, vm::jets::lock::sha::jet_shax, subject, state.range(0));
}
BENCHMARK(BM_Shax)->Arg(64)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);

// Half of the message comes from the atom, half is zero padding.
template <Jet Hash>
void BM_Padded(benchmark::State& state) {
  Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  const auto length = static_cast<uint64_t>(state.range(0));
  // The sample is [length atom], where the atom has only length/2 bytes. For 1 MiB, 524288 bytes
  // come from the atom and the rest is zero padding added by the jet.
  const Noun sample = Cell::new_(context.stack, D(length), filler(context, length / 2));
  run(state, context, Hash, gate(context, sample), state.range(0));
}
BENCHMARK(BM_Padded<vm::jets::lock::sha::jet_shay>)->Name("BM_ShayPadded")->Arg(1 << 20);
BENCHMARK(BM_Padded<vm::jets::lock::sha::jet_shal>)->Name("BM_ShalPadded")->Arg(1 << 20);

void BM_SivaEn(benchmark::State& state) {
  Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  // The door pairs a 32-byte key with [1 2 0].
  const Noun door = Cell::new_(context.stack, filler(context, 32),
                               Cell::new_tuple(context.stack, {D(1), D(2), D(0)}));
  const Noun txt = filler(context, static_cast<size_t>(state.range(0)));
  // The plaintext is the second element of the five-element subject, and the door is the fourth.
  const Noun subject = Cell::new_tuple(context.stack, {D(0), txt, D(0), door, D(0)});
  run(state, context, vm::jets::lock::aes::jet_siva_en, subject, state.range(0));
}
BENCHMARK(BM_SivaEn)->Arg(64)->Arg(1 << 20);

void BM_EdSign(benchmark::State& state) {
  Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  const Noun sample = Cell::new_(context.stack, filler(context, 64), filler(context, 32));
  // The sample is a 64-byte message and a 32-byte seed.
  run(state, context, vm::jets::lock::ed::jet_sign, gate(context, sample), 0);
}
BENCHMARK(BM_EdSign);

void BM_EdVeri(benchmark::State& state) {
  Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  const Noun message = filler(context, 64);
  const Noun seed = filler(context, 32);
  // The public key comes from the puck jet applied to the same seed that signs.
  const Noun public_key = *vm::jets::lock::ed::jet_puck(context, gate(context, seed));
  // sign gives the signature big-endian; veri reads it little-endian.
  const auto big_endian = vm::jets::lock::ed::jet_sign(
      context, gate(context, Cell::new_(context.stack, message, seed)));
  std::vector<uint8_t> bytes(64);
  // Reading the 64 bytes from last to first turns sign's big-endian signature into the
  // little-endian order that veri reads.
  const auto words = big_endian->as_indirect_unchecked().as_bytes();
  for (size_t i = 0; i < 64; ++i) bytes[i] = words[63 - i];
  const Noun signature = Atom::from_le_bytes(context.stack, bytes);
  const Noun subject =
      gate(context, Cell::new_tuple(context.stack, {signature, message, public_key}));
  const auto valid = vm::jets::lock::ed::jet_veri(context, subject);
  // veri runs once before timing. A product of 0 counts as valid; no product, or any other value,
  // ends the benchmark with an error.
  if (!valid || valid->raw() != 0) state.SkipWithError("the signature does not verify");
  run(state, context, vm::jets::lock::ed::jet_veri, subject, 0);
}
BENCHMARK(BM_EdVeri);

}  // namespace
