// The prover's base-field transform, polynomial product and polynomial
// division, each beside a reference run in the same process: FLINT's
// nmod_poly_mul and nmod_poly_divrem over the same prime.
#include <benchmark/benchmark.h>
#include <flint/nmod_poly.h>

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "prover_jets/form/math/bp_division.h"
#include "prover_jets/form/math/bp_transform.h"
#include "prover_jets/form/math/fpoly.h"
#include "prover_jets/form/poly.h"

namespace {

namespace poly = prover_jets::form::poly;
namespace bp_transform = prover_jets::form::math::bp_transform;
using poly::Belt;
using poly::Felt;

// The generator is seeded by the caller, so a given seed always gives the same words. FlintPoly
// relies on this to fill FLINT's polynomials with the same coefficients (seeds 2 and 3 for
// products, 4 and 5 for division).
std::vector<Belt> random_belts(uint64_t n, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<Belt> out(n);
  for (Belt& b : out) b = Belt(random() % poly::P);
  return out;
}

std::vector<Felt> random_felts(uint64_t n, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<Felt> out(n);
  // Each Felt takes three independent random words below P.
  for (Felt& f : out) f = Felt(random() % poly::P, random() % poly::P, random() % poly::P);
  return out;
}

// The transform of n random canonical words with the ordered root of n.
template <class Transform>
void transform(benchmark::State& state, Transform run) {
  const auto n = static_cast<uint64_t>(state.range(0));
  const std::vector<Belt> input = random_belts(n, 1);
  std::vector<Belt> output(n);
  // The result of ordered_root is dereferenced without a check. Every registered size is a power
  // of two, from 2^16 to 2^20.
  const Belt root = *Belt::ordered_root(n);
  for (auto _ : state) {
    run(input, root, output);
    benchmark::DoNotOptimize(output.data());
  }
  // Items processed is n per iteration, so the report shows words transformed per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_NttScalar(benchmark::State& state) {
  transform(state, [](std::span<const Belt> input, Belt root, std::span<Belt> output) {
    bp_transform::ntt(input, root, output, bp_transform::Lanes::Scalar);
  });
}

void BM_NttAvx2(benchmark::State& state) {
  // When AVX2 is missing, the run is marked skipped and returns without entering the loop.
  if (!bp_transform::lanes_supported(bp_transform::Lanes::Avx2)) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  transform(state, [](std::span<const Belt> input, Belt root, std::span<Belt> output) {
    bp_transform::ntt(input, root, output, bp_transform::Lanes::Avx2);
  });
}

// The reference: the network stage by stage, as written.
void BM_NttLiteral(benchmark::State& state) {
  transform(state, [](std::span<const Belt> input, Belt root, std::span<Belt> output) {
    bp_transform::literal_ntt(input, root, output);
  });
}

void BM_Multiply(benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  const std::vector<Belt> a = random_belts(n, 2);
  const std::vector<Belt> b = random_belts(n, 3);
  // A product of two n-term polynomials has 2n - 1 terms. For example, n = 2^16 gives 131071.
  std::vector<Belt> out(2 * n - 1);
  for (auto _ : state) {
    bp_transform::multiply(a, b, out);
    benchmark::DoNotOptimize(out.data());
  }
}

// The same product, each one after a large transform (not timed) that
// needs more working memory than the product: its cost must not depend on
// what ran before.
void BM_MultiplyAfterLargeTransform(benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  const std::vector<Belt> a = random_belts(n, 2);
  const std::vector<Belt> b = random_belts(n, 3);
  std::vector<Belt> out(2 * n - 1);
  // The 2^20-word transform is sixteen times the 2^16-term product registered for this benchmark.
  const uint64_t large = uint64_t{1} << 20;
  const std::vector<Belt> other = random_belts(large, 4);
  std::vector<Belt> values(large);
  for (auto _ : state) {
    state.PauseTiming();
    // This call passes no lanes argument, and it runs outside the timed region.
    bp_transform::ntt(other, *Belt::ordered_root(large), values);
    state.ResumeTiming();
    bp_transform::multiply(a, b, out);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_Bpdvr(benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  const std::vector<Belt> a = random_belts(n, 4);
  // The divisor has half as many terms as the dividend. For example, n = 4096 divides by a
  // 2048-term polynomial.
  const std::vector<Belt> b = random_belts(n / 2, 5);
  namespace division = prover_jets::form::math::bp_division;
  // division_sizes gives the quotient and remainder lengths, so the buffers are sized once,
  // outside the loop.
  const division::DivisionSizes sizes = division::division_sizes(a, b);
  std::vector<Belt> q(sizes.quotient);
  std::vector<Belt> r(sizes.remainder);
  for (auto _ : state) {
    // Every iteration hands bpdvr a remainder buffer that has been zeroed again.
    std::ranges::fill(r, Belt(0));
    division::bpdvr(a, b, q, r);
    benchmark::DoNotOptimize(r.data());
  }
}

void BM_Fpdiv(benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  const std::vector<Felt> a = random_felts(n, 6);
  const std::vector<Felt> b = random_felts(n / 2, 7);
  // fpdiv_ returns its result by value, so each iteration builds a new result.
  for (auto _ : state) benchmark::DoNotOptimize(prover_jets::form::math::fpoly::fpdiv_(a, b));
}

// FLINT's polynomials over Z/pZ, filled with the same words as ours.
class FlintPoly {
 public:
  FlintPoly(uint64_t n, uint64_t seed) {
    // init2 sets the modulus to P and reserves room for n coefficients before they are set one by
    // one.
    nmod_poly_init2(poly_, poly::P, static_cast<slong>(n));
    // The range-for's init statement keeps the coefficient index, so coefficient i is the i-th
    // word of random_belts(n, seed).
    for (uint64_t i = 0; const Belt c : random_belts(n, seed)) {
      nmod_poly_set_coeff_ui(poly_, static_cast<slong>(i++), c.value);
    }
  }
  // An empty polynomial mod P, used as an output operand.
  explicit FlintPoly() { nmod_poly_init(poly_, poly::P); }
  // Copying is deleted because the destructor clears poly_. Two copies would clear the same FLINT
  // storage twice.
  FlintPoly(const FlintPoly&) = delete;
  FlintPoly& operator=(const FlintPoly&) = delete;
  ~FlintPoly() { nmod_poly_clear(poly_); }
  // get exposes the underlying struct for the FLINT calls.
  nmod_poly_struct* get() { return poly_; }

 private:
  nmod_poly_t poly_;
};

void BM_FlintMultiply(benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  FlintPoly a(n, 2), b(n, 3), out;
  // The output polynomial is reused across iterations, so FLINT writes over the previous product
  // each time.
  for (auto _ : state) nmod_poly_mul(out.get(), a.get(), b.get());
}

void BM_FlintDivrem(benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  // The dividend and divisor use the same seeds and sizes as BM_Bpdvr, so both divisions run on
  // identical coefficients.
  FlintPoly a(n, 4), b(n / 2, 5), q, r;
  for (auto _ : state) nmod_poly_divrem(q.get(), r.get(), a.get(), b.get());
}

}  // namespace

// These registrations sit outside the anonymous namespace and name its functions. The sizes match
// the pairs that are set side by side with FLINT.
BENCHMARK(BM_NttAvx2)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NttScalar)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NttLiteral)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Multiply)->Arg(1 << 15)->Arg(1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiplyAfterLargeTransform)->Arg(1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlintMultiply)->Arg(1 << 15)->Arg(1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bpdvr)->Arg(1 << 12)->Arg(1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlintDivrem)->Arg(1 << 12)->Arg(1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fpdiv)->Arg(1 << 12)->Arg(1 << 14)->Unit(benchmark::kMillisecond);
