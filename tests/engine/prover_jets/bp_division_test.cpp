/*
 * Checks bpdvr, polynomial division over the base field, against plain long division on quotient
 * and divisor lengths around NEWTON_MIN. The cases include divisors stored with zero top words and
 * words at or above p. Output buffers are sized by division_sizes, and a zero divisor must panic.
 */
#include "prover_jets/form/math/bp_division.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "engine/prover_jets/division_shapes.h"
#include "vm/panic.h"

namespace prover_jets::form::math::bp_division {
namespace {

using poly::Belt;
using poly::P;
using Belts = std::vector<Belt>;

struct Division {
  Belts q;
  Belts r;
};

// Long division step by step, over the stored words as they are.
Division long_division(const Belts& a, const Belts& b) {
  const size_t da = degree(a);
  const size_t db = degree(b);
  // For degrees 3 and 1 the quotient has three words and the remainder two, its top word left
  // zero; a divisor of higher degree gives a one-word zero quotient.
  Division out{Belts(da >= db ? da - db + 1 : 1), Belts(db + 1)};
  // Words above the dividend's degree are dropped before dividing.
  Belts rem(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(da + 1));
  // Runs top from da down to db, dividing the leading remaining word by b's leading word and
  // subtracting c times b shifted up by top − db.
  for (size_t top = da + 1; da >= db && top-- > db;) {
    const Belt c = poly::bmul(poly::binv(b[db]), rem[top]);
    out.q[top - db] = c;
    for (size_t j = 0; j <= db; ++j) {
      rem[top - j] = poly::bsub(rem[top - j], poly::bmul(c, b[db - j]));
    }
  }
  // Only the words below b's degree form the remainder.
  for (size_t i = 0; i < std::min(db, rem.size()); ++i) out.r[i] = rem[i];
  return out;
}

Division divide(const Belts& a, const Belts& b) {
  const DivisionSizes sizes = division_sizes(a, b);
  Division out{Belts(sizes.quotient), Belts(sizes.remainder)};
  bpdvr(a, b, out.q, out.r);
  return out;
}

Belts random_belts(std::mt19937_64& random, size_t n) {
  Belts out(n);
  for (Belt& c : out) c = Belt(random() % P);
  return out;
}

// Divisors with zeros and raw words on top, and dividends with raw words
// (which keep long division), on the shapes around and past NEWTON_MIN.
TEST(Bpdvr, NewtonIterationGivesLongDivisionsWords) {
  std::mt19937_64 random(11);
  for (const auto& [qlen, blen] : testing::division_shapes(NEWTON_MIN)) {
    Belts a = random_belts(random, qlen + blen - 1);
    Belts b = random_belts(random, blen);
    const auto check = [&](const char* what) {
      const Division got = divide(a, b);
      const Division expected = long_division(a, b);
      EXPECT_EQ(got.q, expected.q) << qlen << " / " << blen << what;
      EXPECT_EQ(got.r, expected.r) << qlen << " / " << blen << what;
    };
    check("");
    // Extra zero words on top change b's stored length but not its degree.
    b.insert(b.end(), {Belt(0), Belt(0)});
    check(", b stored with zeros on top");
    b[3] = Belt(P + 3);
    b[blen - 1] = Belt(P + 1);
    check(", raw words in b");
    a[5] = Belt(P + 7);
    a[9] = Belt(~uint64_t{0});
    check(", raw words in a");
    b[blen - 1] = Belt(P);
    check(", b's top word p");
  }
}

// A divisor of all zeros panics, and the message keeps its trailing carriage return.
TEST(Bpdvr, ZeroDivisorIsFatalWithItsCarriageReturn) {
  const std::array a{Belt(1), Belt(2)};
  const std::array b{Belt(0), Belt(0)};
  std::array<Belt, 1> q{};
  std::array<Belt, 1> r{};
  try {
    bpdvr(a, b, q, r);
    FAIL() << "no panic";
  } catch (const vm::Panic& panic) {
    EXPECT_EQ(panic.message(), "divide by zero\r");
  }
}

}  // namespace
}  // namespace prover_jets::form::math::bp_division
