#pragma once
// The prover library's core chain k138/one/two/tri/qua/pen with zeke and its
// ext-field core below it, registered the way a kernel registers it, with the
// standard and prover hot tables installed: a gate made under zeke or
// ext-field is answered by its prover row's jet, not by its own formula.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/vm/jets/standard_core_fixture.h"
#include "prover_jets/hot.h"

namespace prover_jets::testing {

class ProverCoreFixture : public vm::testing::StandardCoreFixture {
 protected:
  void register_prover_cores() {
    register_cores();
    rows = hot::kernel_hot_rows();
    context.hot = vm::jets::hot::Hot::init(context.stack, rows);
    pen = T(T(1, 5), 0, qua);
    zeke = T(T(1, 6), 0, pen);
    ext_field = T(T(1, 7), 0, zeke);
    ASSERT_TRUE(fast(root_chum(), T(1, 0), root));
    ASSERT_TRUE(fast(name("one"), T(0, 7), one));
    ASSERT_TRUE(fast(name("two"), T(0, 7), two));
    ASSERT_TRUE(fast(name("tri"), T(0, 7), tri));
    ASSERT_TRUE(fast(name("qua"), T(0, 7), qua));
    ASSERT_TRUE(fast(name("pen"), T(0, 7), pen));
    ASSERT_TRUE(fast(name("zeke"), T(0, 7), zeke));
    ASSERT_TRUE(fast(name("ext-field"), T(0, 7), ext_field));
  }

  // Registers the gate `arm` under `parent` and calls it with `sample` at
  // Nock 9. Its own formula gives a constant of its own, FORMULA_PRODUCT or
  // above, so that no two gates share a battery.
  vm::interpreter::Result call_prover_arm(vm::noun::Noun parent, std::string_view arm,
                                          vm::noun::Noun sample) {
    const uint64_t constant = FORMULA_PRODUCT + gates++;
    const auto gate = [&](vm::noun::Noun with) { return T(T(1, constant), with, parent); };
    const auto registered = fast(name(arm), T(0, 7), gate(vm::noun::D(0)));
    if (!registered) return registered;
    return run(gate(sample), T(9, 2, 0, 1));
  }

  // A term of any length: its bytes, first byte least significant.
  vm::noun::Noun name(std::string_view text) {
    return vm::noun::Atom::from_le_bytes(
        context.stack, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }

  std::vector<vm::jets::hot::HotEntry> rows;
  uint64_t gates = 0;
  vm::noun::Noun pen;
  vm::noun::Noun zeke;
  vm::noun::Noun ext_field;
};

}  // namespace prover_jets::testing
