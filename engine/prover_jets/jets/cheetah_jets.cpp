/*
 * Scalar multiplication on a curve whose coordinates are F6 elements of six one-word coefficients.
 * read_sample takes [n [x y inf]] from axis 6 and parses each coordinate with noun_to_f6.
 * ch_scal_jet then runs double-and-add over n's bits, lowest first. point_add and point_double
 * handle the identity and vertical cases, and they share tangent and on_slope for the slope
 * arithmetic. A field inverse that cannot be taken gives BAIL_FAIL, a malformed sample gives
 * BAIL_EXIT, and point_to_noun writes the resulting point back in the sample's shape.
 */
#include "prover_jets/jets/cheetah_jets.h"

#include <array>
#include <bit>
#include <optional>
#include <span>

#include "vm/interpreter.h"
#include "vm/jets/util.h"

namespace prover_jets::jets::cheetah_jets {
namespace {

using form::f6::f6_add;
using form::f6::f6_inv;
using form::f6::f6_is_zero;
using form::f6::f6_mul;
using form::f6::f6_neg;
using form::f6::f6_scal;
using form::f6::f6_square;
using form::f6::f6_sub;
using form::poly::Belt;
using vm::jets::BAIL_EXIT;
using vm::jets::BAIL_FAIL;

using PointResult = std::expected<CheetahPoint, vm::jets::JetErr>;

// A cell gives NotAtom and an indirect atom longer than one word gives AtomOverOneWord. The word's
// value is not compared with P.
std::expected<uint64_t, F6ReadError> one_word(Noun noun) {
  if (noun.is_cell()) return std::unexpected(F6ReadError::NotAtom);
  if (noun.is_direct()) return noun.raw();
  const vm::noun::IndirectAtom atom = noun.as_indirect_unchecked();
  if (atom.size() != 1) return std::unexpected(F6ReadError::AtomOverOneWord);
  return atom.data()[0];
}

// (x3, y3) on the line of slope lambda through (x1, y1) and a point with x2.
CheetahPoint on_slope(const F6& lambda, const F6& x1, const F6& y1, const F6& x2) {
  // x3 is λ² − x1 − x2 and y3 is λ(x1 − x3) − y1. The result is always marked finite.
  const F6 x3 = f6_sub(f6_sub(f6_square(lambda), x1), x2);
  return {x3, f6_sub(f6_mul(lambda, f6_sub(x1, x3)), y1), false};
}

// The tangent at a finite point with y not all zero words.
PointResult tangent(const CheetahPoint& q) {
  // The slope is (3x² + 1) / (2y); the 1 is added to the constant coefficient only.
  F6 numerator = f6_scal(Belt(3), f6_square(q.x));
  numerator.c[0] = form::poly::badd(Belt(numerator.c[0]), Belt(1)).value;
  const std::optional<F6> inverse = f6_inv(f6_scal(Belt(2), q.y));
  if (!inverse) return std::unexpected(BAIL_FAIL);
  return on_slope(f6_mul(numerator, *inverse), q.x, q.y, q.x);
}

PointResult point_double(const CheetahPoint& q) {
  if (q.inf || f6_is_zero(q.y)) return CHEETAH_IDENTITY;
  return tangent(q);
}

PointResult point_add(const CheetahPoint& r, const CheetahPoint& q) {
  if (r.inf) return q;
  if (q.inf) return r;
  // The cases are tried in order. Identity on either side returns the other point, and a point
  // plus its negation gives the identity. Equal points go through the tangent, or give the
  // identity when y is zero. Only then is the chord through the two points used.
  if (r.x == q.x && r.y == f6_neg(q.y)) return CHEETAH_IDENTITY;
  if (point_eq(r, q)) return f6_is_zero(r.y) ? PointResult(CHEETAH_IDENTITY) : tangent(r);
  // Reached with equal x only when y is neither equal nor opposite. The inverse then fails and the
  // result is BAIL_FAIL.
  const std::optional<F6> inverse = f6_inv(f6_sub(r.x, q.x));
  if (!inverse) return std::unexpected(BAIL_FAIL);
  return on_slope(f6_mul(f6_sub(r.y, q.y), *inverse), r.x, r.y, q.x);
}

struct Sample {
  vm::noun::Atom n;
  CheetahPoint point;
};

std::expected<Sample, vm::jets::JetErr> read_sample(Noun subject) {
  const auto sample = vm::jets::util::slot(subject, 6);
  if (!sample || !sample->is_cell()) return std::unexpected(BAIL_EXIT);
  const vm::noun::Cell cell = sample->as_cell_unchecked();
  if (!cell.head().is_atom()) return std::unexpected(BAIL_EXIT);
  // Slots 2, 6 and 7 of the tail read it as [x y inf]. The flag must be direct, and 0 marks the
  // point at infinity.
  const auto x = vm::jets::util::slot(cell.tail(), 2);
  const auto y = vm::jets::util::slot(cell.tail(), 6);
  const auto inf = vm::jets::util::slot(cell.tail(), 7);
  if (!x || !y || !inf || !inf->is_direct()) return std::unexpected(BAIL_EXIT);
  const auto x6 = noun_to_f6(*x);
  const auto y6 = noun_to_f6(*y);
  if (!x6 || !y6) return std::unexpected(BAIL_EXIT);
  return Sample{cell.head().as_atom_unchecked(), {*x6, *y6, inf->raw() == 0}};
}

// Each coefficient as an atom, built from the last: [c0 [c1 ... [c4 c5]]].
Noun f6_to_noun(vm::mem::NockStack& stack, const F6& a) {
  std::array<Noun, 6> coefficients;
  for (int i = 0; i < 6; ++i) coefficients[i] = vm::noun::Atom::new_from_u64(stack, a.c[i]);
  return vm::noun::Cell::new_tuple(stack, coefficients);
}

}  // namespace

std::expected<F6, F6ReadError> noun_to_f6(Noun noun) {
  F6 result;
  // Five cells and then an atom, so the accepted shape is [c0 c1 c2 c3 c4 c5]. For [1 2 3], the
  // third pass finds atom 3 and returns NotCell.
  for (int i = 0; i < 5; ++i) {
    if (!noun.is_cell()) return std::unexpected(F6ReadError::NotCell);
    const vm::noun::Cell cell = noun.as_cell_unchecked();
    const auto word = one_word(cell.head());
    if (!word) return std::unexpected(word.error());
    result.c[i] = *word;
    noun = cell.tail();
  }
  const auto last = one_word(noun);
  if (!last) return std::unexpected(last.error());
  result.c[5] = *last;
  return result;
}

bool point_eq(const CheetahPoint& a, const CheetahPoint& b) {
  return a.x == b.x && a.y == b.y && a.inf == b.inf;
}

Noun point_to_noun(vm::mem::NockStack& stack, const CheetahPoint& point) {
  const Noun x = f6_to_noun(stack, point.x);
  const Noun y = f6_to_noun(stack, point.y);
  // The flag is written as 0 for infinity and 1 otherwise, the same convention read_sample uses.
  return vm::noun::Cell::new_tuple(stack, {x, y, vm::noun::D(point.inf ? 0 : 1)});
}

JetResult ch_scal_jet(Context& context, Noun subject) {
  const auto sample = read_sample(subject);
  if (!sample) return std::unexpected(sample.error());
  CheetahPoint r = CHEETAH_IDENTITY;
  CheetahPoint q = sample->point;
  // A big scalar's words are read in place, lowest first, never copied.
  const uint64_t direct = sample->n.as_noun().raw();
  const std::span<const uint64_t> words =
      sample->n.is_direct() ? std::span<const uint64_t>(&direct, 1)
                            : sample->n.as_noun().as_indirect_unchecked().as_slice();
  // r accumulates the sum while q doubles once per bit. For n = 5 (binary 101): bit 0 sets r = P
  // and q = 2P, bit 1 sets q = 4P, and bit 2 sets r = 5P. For n = 0 the bit count is 64 − 64 = 0,
  // so the identity is returned.
  for (size_t w = 0; w < words.size(); ++w) {
    // The highest word's bits stop at its top set bit; every lower word has 64.
    const uint64_t word = words[w];
    const int bits = w + 1 < words.size() ? 64 : 64 - std::countl_zero(word);
    for (int bit = 0; bit < bits; ++bit) {
      if ((word >> bit) & 1) {
        const PointResult sum = point_add(r, q);
        if (!sum) return std::unexpected(sum.error());
        r = *sum;
      }
      const PointResult doubled = point_double(q);
      if (!doubled) return std::unexpected(doubled.error());
      q = *doubled;
    }
  }
  return point_to_noun(context.stack, r);
}

}  // namespace prover_jets::jets::cheetah_jets
