// The list and bit rows of the standard table answer at Nock 9 in place of
// their arms.

#include <gtest/gtest.h>

#include <string_view>

#include "engine/vm/dashboard_fixture.h"
#include "vm/jets/hot_table.h"

namespace vm::jets::hot_table {
namespace {

using noun::D;
using noun::Noun;

// A term: the name's bytes, first byte least significant.
uint64_t term(std::string_view name) {
  uint64_t value = 0;
  for (size_t i = name.size(); i-- > 0;) value = value << 8 | static_cast<uint8_t>(name[i]);
  return value;
}

class ListAndBitRowsTest : public testing::DashboardFixture {};

TEST_F(ListAndBitRowsTest, ArmsUnderTwoAnswerThroughTheTable) {
  context.hot = hot::Hot::init(context.stack, STANDARD_HOT_TABLE);
  ASSERT_TRUE(fast(root_chum(), T(1, 0), root));
  ASSERT_TRUE(fast(D(testing::TERM_ONE), T(0, 7), one));
  ASSERT_TRUE(fast(D(testing::TERM_TWO), T(0, 7), two));
  const Noun increment = T(T(4, 0, 6), 0, 0);
  const struct {
    std::string_view arm;
    Noun sample;
    Noun product;
  } cases[] = {
      {"flop", T(1, 2, 0), T(2, 1, 0)},
      {"scag", T(1, T(7, 8, 0)), T(7, 0)},
      {"turn", T(T(1, 2, 0), increment), T(2, 3, 0)},
      {"met", T(3, 0x123456), D(3)},
      {"rip", T(3, 0x1234), T(0x34, 0x12, 0)},
      {"levy", T(T(1, 2, 0), increment), D(0)},
      {"reap", T(2, 9), T(9, 9, 0)},
  };
  uint64_t wrong = 1000;
  for (const auto& c : cases) {
    // The arm's own formula gives a constant that no case expects.
    const auto gate = [&](Noun sample) { return T(T(1, wrong), sample, two); };
    ASSERT_TRUE(fast(D(term(c.arm)), T(0, 7), gate(D(0)))) << c.arm;
    const auto product = run(gate(c.sample), T(9, 2, 0, 1));
    ASSERT_TRUE(product) << c.arm << ": " << debug_string(product.error());
    EXPECT_TRUE(equal(*product, c.product)) << c.arm;
    ++wrong;
  }
}

}  // namespace
}  // namespace vm::jets::hot_table
