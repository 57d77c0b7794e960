#include "prover_jets/form/math/bp_division.h"

#include <gtest/gtest.h>

#include <array>

#include "vm/panic.h"

namespace prover_jets::form::math::bp_division {
namespace {

using poly::Belt;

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
