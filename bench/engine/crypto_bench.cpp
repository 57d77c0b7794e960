// Throughput of the crypto layer: hashes and AES-SIV in bytes per second,
// Ed25519 in operations per second, BLAKE3 over the kernel's size.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "vm_crypto/aes_siv.h"
#include "vm_crypto/blake3.h"
#include "vm_crypto/ed25519.h"
#include "vm_crypto/sha.h"

namespace {

// The byte count the BLAKE3 benchmark hashes in one call, matched to the kernel's size.
constexpr size_t kKernelBytes = 18'319'824;

std::vector<uint8_t> filler(size_t size) {
  std::vector<uint8_t> out(size);
  // i·131 alone repeats every 256 bytes. The i >> 9 term shifts the pattern every 512 bytes, so
  // the input does not repeat with that short period.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  return out;
}

// Any one-shot hash of a byte string, timed over range(0) bytes.
template <auto Hash>
void BM_Hash(benchmark::State& state) {
  // The message is built before the loop, so only the hash call is timed.
  const auto message = filler(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Hash(message));
  // Each iteration hashes range(0) bytes, which gives bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// SHA-256 runs at 64 bytes, where the cost of each call dominates, and at 1 MiB for bulk
// throughput.
BENCHMARK(BM_Hash<vm_crypto::sha::ac_shay>)->Name("Sha256")->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_Hash<vm_crypto::sha::ac_shal>)->Name("Sha512")->Arg(1 << 20);
BENCHMARK(BM_Hash<vm_crypto::sha::ac_sha1>)->Name("Sha1Reversed")->Arg(1 << 20);
// BLAKE3 runs at 1 KiB and at kKernelBytes, reported in milliseconds because the large input takes
// that long.
BENCHMARK(BM_Hash<vm_crypto::blake3::hash>)
    ->Name("Blake3")
    ->Arg(1024)
    ->Arg(kKernelBytes)
    ->Unit(benchmark::kMillisecond);

// A fixed seed gives every Ed25519 benchmark the same key pair.
const std::array<uint8_t, 32> kSeed = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                       12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                       23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

void BM_Ed25519PublicKey(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vm_crypto::ed25519::ac_ed_puck(kSeed));
}
BENCHMARK(BM_Ed25519PublicKey);

void BM_Ed25519Sign(benchmark::State& state) {
  const auto message = filler(64);
  for (auto _ : state) benchmark::DoNotOptimize(vm_crypto::ed25519::ac_ed_sign(message, kSeed));
}
BENCHMARK(BM_Ed25519Sign);

void BM_Ed25519Verify(benchmark::State& state) {
  const auto message = filler(64);
  // The key and signature are made once outside the loop, so only veri is timed.
  const auto key = vm_crypto::ed25519::ac_ed_puck(kSeed).value();
  const auto signature = vm_crypto::ed25519::ac_ed_sign(message, kSeed).value();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vm_crypto::ed25519::ac_ed_veri(message, key, signature));
  }
}
BENCHMARK(BM_Ed25519Verify);

void BM_Ed25519SharedSecret(benchmark::State& state) {
  const auto key = vm_crypto::ed25519::ac_ed_puck(kSeed).value();
  for (auto _ : state) benchmark::DoNotOptimize(vm_crypto::ed25519::ac_ed_shar(key, kSeed));
}
BENCHMARK(BM_Ed25519SharedSecret);

void BM_X25519(benchmark::State& state) {
  // Only the first byte is 9; the other 31 are zero.
  const std::array<uint8_t, 32> nine = {9};
  for (auto _ : state) benchmark::DoNotOptimize(vm_crypto::ed25519::x25519(kSeed, nine));
}
BENCHMARK(BM_X25519);

void BM_AesSivEncrypt(benchmark::State& state) {
  // range(1) is the key length, 32 or 64 bytes, and range(0) is the plaintext length.
  const auto key = filler(static_cast<size_t>(state.range(1)));
  const auto plaintext = filler(static_cast<size_t>(state.range(0)));
  const auto item = filler(16);
  // A single 16-byte associated item goes with every encryption.
  const std::array<std::span<const uint8_t>, 1> items = {item};
  for (auto _ : state) benchmark::DoNotOptimize(vm_crypto::aes_siv::encrypt(key, items, plaintext));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// Each Args pair is {plaintext bytes, key bytes}.
BENCHMARK(BM_AesSivEncrypt)->Args({64, 32})->Args({1 << 20, 32})->Args({1 << 20, 64});

void BM_AesSivDecrypt(benchmark::State& state) {
  const auto key = filler(32);
  const auto plaintext = filler(static_cast<size_t>(state.range(0)));
  // The plaintext is sealed once with no associated items, and decrypt is given the same empty
  // list, so only the decryption is timed.
  const auto sealed = vm_crypto::aes_siv::encrypt(key, {}, plaintext).value();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vm_crypto::aes_siv::decrypt(key, {}, sealed.iv, sealed.ciphertext));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_AesSivDecrypt)->Arg(1 << 20);

}  // namespace
