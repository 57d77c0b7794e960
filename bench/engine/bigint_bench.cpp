// Multiplication (n × n limbs) and division (2n by n limbs) of big integers on
// the NockStack, beside GMP's own heap integers on the same operands. Each
// stack iteration runs in a frame of its own, as a jet does, and copies the
// operand whose buffer the operation consumes.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <random>
#include <vector>

#include "vm/bigint.h"

namespace {

using vm::bigint::BigUint;
using vm::mem::NockStack;

// n random limbs with a non-zero top limb.
std::vector<uint64_t> random_limbs(uint64_t n, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<uint64_t> limbs(n);
  for (auto& limb : limbs) limb = random();
  limbs.back() |= uint64_t{1} << 63;
  return limbs;
}

BigUint on_stack(NockStack& stack, const std::vector<uint64_t>& limbs) {
  return vm::bigint::from_le_bytes(stack, {reinterpret_cast<const uint8_t*>(limbs.data()), limbs.size() * 8});
}

class Mpz {
 public:
  explicit Mpz(const std::vector<uint64_t>& limbs) {
    mpz_init(value_);
    mpz_import(value_, limbs.size(), -1, 8, 0, 0, limbs.data());
  }
  ~Mpz() { mpz_clear(value_); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  mpz_ptr get() { return value_; }

 private:
  mpz_t value_;
};

// Operand lengths in limbs: the left one and the right one.
struct Lengths {
  uint64_t left;
  uint64_t right;
};
Lengths mul_lengths(const benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  return {n, n};
}
Lengths div_lengths(const benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  return {2 * n, n};
}

template <Lengths (*lengths)(const benchmark::State&),
          BigUint (*operation)(NockStack&, BigUint, const BigUint&)>
void BM_Stack(benchmark::State& state) {
  const auto [left, right] = lengths(state);
  NockStack stack(uint64_t{1} << 22, 0);
  const BigUint a = on_stack(stack, random_limbs(left, 1));
  const BigUint b = on_stack(stack, random_limbs(right, 2));
  for (auto _ : state) {
    stack.frame_push(0);
    BigUint result = operation(stack, vm::bigint::clone(stack, a), b);
    benchmark::DoNotOptimize(result);
    stack.frame_pop();
  }
}

void mpz_div(mpz_ptr quotient, mpz_srcptr a, mpz_srcptr b) { mpz_tdiv_q(quotient, a, b); }

template <Lengths (*lengths)(const benchmark::State&), void (*operation)(mpz_ptr, mpz_srcptr, mpz_srcptr)>
void BM_Mpz(benchmark::State& state) {
  const auto [left, right] = lengths(state);
  Mpz a(random_limbs(left, 1));
  Mpz b(random_limbs(right, 2));
  Mpz result(std::vector<uint64_t>{});
  for (auto _ : state) {
    operation(result.get(), a.get(), b.get());
    benchmark::DoNotOptimize(result.get());
  }
}

void limb_counts(benchmark::internal::Benchmark* benchmark) {
  for (const int64_t n : {1, 10, 100, 1000}) benchmark->Arg(n);
}

BENCHMARK(BM_Stack<mul_lengths, vm::bigint::mul>)->Name("Mul")->Apply(limb_counts);
BENCHMARK(BM_Mpz<mul_lengths, mpz_mul>)->Name("MpzMul")->Apply(limb_counts);
BENCHMARK(BM_Stack<div_lengths, vm::bigint::div>)->Name("Div")->Apply(limb_counts);
BENCHMARK(BM_Mpz<div_lengths, mpz_div>)->Name("MpzDiv")->Apply(limb_counts);

}  // namespace
