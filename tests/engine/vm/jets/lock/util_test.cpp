/*
 * Checks that a WipeOnExit over a subspan leaves the bytes alone while it lives and, when its
 * scope ends, zeroes exactly that subspan and nothing on either side.
 */
#include "vm/jets/lock/util.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace vm::jets::lock::util {
namespace {

TEST(WipeOnExitTest, ZeroesExactlyTheBytesItCoversWhenItsScopeEnds) {
  std::array<uint8_t, 6> bytes = {1, 2, 3, 4, 5, 6};
  {
    const WipeOnExit wipe{std::span(bytes).subspan(1, 4)};
    EXPECT_EQ(bytes, (std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6}));
  }
  EXPECT_EQ(bytes, (std::array<uint8_t, 6>{1, 0, 0, 0, 0, 6}));
}

}  // namespace
}  // namespace vm::jets::lock::util
