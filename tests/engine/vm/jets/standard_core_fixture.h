#pragma once
// The standard library's core chain k138/one/two/tri/qua, registered the way a
// kernel registers it, with the standard hot-jet table installed: a gate made
// under one of these cores is answered by its table row's jet, not by its own
// formula.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/vm/dashboard_fixture.h"
#include "vm/jets/hot_table.h"

namespace vm::testing {

class StandardCoreFixture : public DashboardFixture {
 protected:
  // What every gate's own formula gives; no jet answer here equals it.
  static constexpr uint64_t FORMULA_PRODUCT = 0xdead;

  void register_cores() {
    context.hot = jets::hot::Hot::init(context.stack, jets::hot_table::STANDARD_HOT_TABLE);
    tri = T(T(1, 3), 0, two);
    qua = T(T(1, 4), 0, tri);
    ASSERT_TRUE(fast(root_chum(), T(1, 0), root));
    ASSERT_TRUE(fast(noun::D(TERM_ONE), T(0, 7), one));
    ASSERT_TRUE(fast(noun::D(TERM_TWO), T(0, 7), two));
    ASSERT_TRUE(fast(noun::D(term("tri")), T(0, 7), tri));
    ASSERT_TRUE(fast(noun::D(term("qua")), T(0, 7), qua));
  }

  // Registers the gate `arm` under `parent` and calls it with `sample`. Each
  // arm's battery, [7 [1 arm] 1 FORMULA_PRODUCT], is its own, so that gates of
  // several arms can be registered under one parent.
  interpreter::Result call_arm(noun::Noun parent, std::string_view arm, noun::Noun sample) {
    const noun::Noun battery = T(7, T(1, term(arm)), 1, FORMULA_PRODUCT);
    const auto gate = [&](noun::Noun with) { return T(battery, with, parent); };
    const auto registered = fast(noun::D(term(arm)), T(0, 7), gate(noun::D(0)));
    if (!registered) return registered;
    return run(gate(sample), T(9, 2, 0, 1));
  }

  // A name of up to eight bytes as a cord.
  static uint64_t term(std::string_view name) {
    uint64_t value = 0;
    std::memcpy(&value, name.data(), name.size());
    return value;
  }

  noun::Noun tri;
  noun::Noun qua;
};

}  // namespace vm::testing
