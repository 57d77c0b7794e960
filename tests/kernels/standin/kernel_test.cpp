/*
 * Drives the standin kernel's arms through the Nock interpreter the way a host would. The fixture
 * builds the kernel core once; slam then calls an arm of that core with a sample. The poke tests
 * wrap a cause in a poke or crud job. effects checks that the answer's tail is the starting core's
 * head followed by [1 0], and hands back the head for comparison. The cause's mode text selects
 * which answer the kernel gives.
 */
#include "standin/kernel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "engine/vm/nock_fixture.h"
#include "nockhost/app/wire.h"

namespace kernels::standin {
namespace {

using vm::noun::D;
using vm::noun::Noun;

class StandinKernelTest : public vm::testing::NockFixture {
 protected:
  StandinKernelTest() {
    // [9 2 0 1] runs the arm at axis 2 of the kernel noun against the kernel itself. Its product
    // is the core that every slam runs against, and the dereference relies on that run succeeding.
    core = *run(kernel(context.stack), T(9, 2, 0, 1));
    // This is the wire the poke jobs normally carry; WrongWireIsEchoed sends a different one.
    wire = T(text("miner"), 1, text("candidate"), 0);
  }

  // Builds the text's atom with the host's own wire encoding on the fixture's stack, so that modes
  // and tags match what the host would send.
  Noun text(std::string_view value) { return nockhost::app::wire::text_atom(context.stack, value); }
  // The arm at `axis` slammed with `sample`, as the host does.
  vm::interpreter::Result slam(uint64_t axis, Noun sample) {
    // The subject is [core sample]. Opcode 8 pushes the gate that arm `axis` of the core yields,
    // giving [gate core sample]. Opcode 10 replaces the gate's axis 6 with the sample at axis 7,
    // and opcode 9 runs arm 2 of that edited gate.
    return run(T(core, sample), T(8, T(9, axis, 0, 2), 9, 2, 10, T(6, 0, 7), 0, 2));
  }
  Noun cause(std::string_view mode, Noun nonce, uint64_t pow_len) {
    // A cause is [mode %head nonce %tgt pow_len]; only mode, nonce and pow_len vary between tests.
    return T(text(mode), text("head"), nonce, text("tgt"), pow_len);
  }
  Noun poke_job(Noun job_wire, Noun job_cause) {
    // A poke job is [1 [%poke wire] 77 0 88 cause]. The 77, 0 and 88 stay the same in every test.
    return T(1, T(text("poke"), job_wire), 77, 0, 88, job_cause);
  }
  Noun crud_job(Noun job_cause) {
    // A crud job puts [0 %arvo 0] where the poke's [%poke wire] goes and adds [%exit 0] before the
    // same fixed fields and cause.
    return T(1, T(0, text("arvo"), 0), T(text("exit"), 0), 77, 0, 88, job_cause);
  }
  // The effects of a poke answer, after checking the core it leaves.
  std::optional<Noun> effects(const vm::interpreter::Result& answer) {
    // A failed slam has no product, which the tests read as a crash.
    if (!answer) return std::nullopt;
    const auto cell = answer->as_cell();
    // The tail check only records a failure, so a mismatched tail still returns the head for the
    // caller to compare.
    EXPECT_TRUE(cell && equal(cell->tail(), T(core.as_cell_unchecked().head(), 1, 0)));
    return cell ? std::optional(cell->head()) : std::nullopt;
  }
  // An effects list holding one [%mine-result flag payload]. In these cases flag 0 goes with a
  // found payload and flag 1 with the others.
  Noun mine_result(uint64_t flag, Noun payload) { return T(T(text("mine-result"), flag, payload), 0); }

  Noun core;
  Noun wire;
};

TEST_F(StandinKernelTest, PokeAnswersByMode) {
  const Noun pair_nonce = T(3, 9);
  // A found payload repeats the nonce, then %pow, %head, the whole cause, a dig value, %tgt and
  // pow_len.
  auto found = [&](std::string_view mode, Noun nonce, uint64_t pow_len, Noun dig) {
    return mine_result(0, T(nonce, text("pow"), text("head"), cause(mode, nonce, pow_len), dig,
                            text("tgt"), pow_len));
  };
  const Noun mr = text("mine-result");
  // Each row gives a mode and the effects expected. For example, miss adds one to the nonce's head
  // or atom: [3 9] gives [4 9] and 7 gives 8. The bad- modes answer nouns that are not well-formed
  // mine-result effects.
  const struct {
    const char* name;
    Noun cause;
    std::optional<Noun> effects;  // none: the poke crashes
  } cases[] = {
      {"find", cause("find", pair_nonce, 3), found("find", pair_nonce, 3, D(3))},
      {"find on an atom", cause("find", D(7), 3), found("find", D(7), 3, D(7))},
      {"miss on a cell", cause("miss", pair_nonce, 3), mine_result(1, T(4, 9))},
      {"miss on an atom", cause("miss", D(7), 3), mine_result(1, D(8))},
      {"walk at pow_len", cause("walk", pair_nonce, 3), found("walk", pair_nonce, 3, D(3))},
      {"walk below pow_len", cause("walk", pair_nonce, 4), mine_result(1, T(4, 9))},
      {"flip on an atom", cause("flip", D(7), 3), D(0)},
      {"flip on a cell", cause("flip", pair_nonce, 3), found("flip", pair_nonce, 3, D(3))},
      {"echo", cause("echo", D(7), 3), mine_result(1, cause("echo", D(7), 3))},
      {"none", cause("none", D(7), 3), D(0)},
      {"count", cause("count", D(7), 3), D(1)},
      {"spin", cause("spin", D(7), 50), mine_result(1, D(8))},
      {"crash", cause("crash", D(7), 3), std::nullopt},
      {"crash-hard", cause("crash-hard", D(7), 3), std::nullopt},
      {"unknown mode", cause("what", D(7), 3), std::nullopt},
      {"bad-root", cause("bad-root", D(7), 3), D(5)},
      {"bad-first", cause("bad-first", D(7), 3), T(7, 0)},
      {"bad-poke", cause("bad-poke", D(7), 3), T(text("poke"), 0)},
      {"bad-tag", cause("bad-tag", D(7), 3), T(T(text("mine-resulT"), 1, 0), 0)},
      {"bad-tail", cause("bad-tail", D(7), 3), T(T(mr, 0), 0)},
      {"bad-found", cause("bad-found", D(7), 3), T(T(mr, 0, 7), 0)},
  };
  for (const auto& c : cases) {
    const auto product = effects(slam(23, poke_job(wire, c.cause)));
    // ASSERT stops at the first row whose crash-or-answer outcome differs, since the effects could
    // not be compared.
    ASSERT_EQ(product.has_value(), c.effects.has_value()) << c.name;
    if (product) {
      EXPECT_TRUE(equal(*product, *c.effects)) << c.name;
    }
  }
}

TEST_F(StandinKernelTest, WrongWireIsEchoed) {
  const Noun other = T(text("miner"), 2, 0);
  const auto product = effects(slam(23, poke_job(other, cause("find", D(1), 1))));
  ASSERT_TRUE(product);
  // The kernel answers an unexpected wire with [%wrong-wire wire] rather than crashing.
  EXPECT_TRUE(equal(*product, T(text("wrong-wire"), other)));
}

// An atom is no [effects core]: the host cannot make an event of it.
TEST_F(StandinKernelTest, EndAnswersAnAtom) {
  const auto product = slam(23, poke_job(wire, cause("end", D(7), 3)));
  ASSERT_TRUE(product);
  // raw() of 0 shows the product is the atom 0, not a cell holding effects and a core.
  EXPECT_EQ(product->raw(), 0u);
}

TEST_F(StandinKernelTest, CrudAnswersOnlyForSpinAndCrash) {
  const struct {
    const char* mode;
    bool answers;
  } cases[] = {{"spin", true}, {"crash", true}, {"spin-hard", false}, {"crash-hard", false}, {"find", false}};
  for (const auto& c : cases) {
    const auto product = effects(slam(23, crud_job(cause(c.mode, D(1), 1))));
    ASSERT_EQ(product.has_value(), c.answers) << c.mode;
    if (product) {
      EXPECT_EQ(product->raw(), 0u) << c.mode;
    }
  }
}

TEST_F(StandinKernelTest, PeekAndLoad) {
  // Arm 22 answers sample 42 with [42 0], and fails on the text crash.
  EXPECT_TRUE(equal(*slam(22, D(42)), T(42, 0)));
  EXPECT_FALSE(slam(22, text("crash")));
  // Arm 4 with sample 9 gives the starting core's head followed by [9 0]; the text crash makes it
  // fail.
  const auto loaded = slam(4, D(9));
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(equal(*loaded, T(core.as_cell_unchecked().head(), 9, 0)));
  EXPECT_FALSE(slam(4, text("crash")));
}

}  // namespace
}  // namespace kernels::standin
