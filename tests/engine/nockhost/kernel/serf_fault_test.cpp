#include <gtest/gtest.h>

#include "engine/nockhost/kernel/serf_fixture.h"

namespace nockhost::kernel::form::testing {
namespace {

using Kind = HostError::Kind;

// Every fatal error here ends its serf thread alone: the test process and a
// serf booted beside it go on.
class SerfFaultTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(poke(bystander, "count")->root().raw(), ++bystander_events); }

  SerfHandle bystander = boot();
  uint64_t bystander_events = 0;
};

TEST_F(SerfFaultTest, KernelsThatDoNotBootFailCreation) {
  const std::vector<uint8_t> corrupt = {0xde, 0xad, 0xbe, 0xef, 0x03};
  const std::vector<uint8_t> crashing = jam_of([](NockStack& stack) {
    return Cell::new_(stack, Cell::new_(stack, D(0), D(0)), D(0));
  });
  for (const auto& jam : {corrupt, crashing, std::vector<uint8_t>{}}) {
    const auto handle = SerfHandle::new_(boot_config(jam));
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error().kind(), Kind::OneshotChannelError);
  }
}

TEST_F(SerfFaultTest, CheckpointOfACoreWithoutStateEndsTheSerf) {
  const SerfHandle handle = boot(jam_of([](NockStack& stack) {
    using namespace kernels::standin;
    const Noun battery_ = battery(stack, load_arm(stack), peek_arm(stack), poke_arm(stack));
    return raw_kernel(stack, Cell::new_(stack, battery_, D(5)));
  }));
  EXPECT_FALSE(checkpoint(handle));
  EXPECT_TRUE(serf_is_gone(handle));
}

TEST_F(SerfFaultTest, StackExhaustedOutsideTheInterpreterEndsTheSerf) {
  const SerfHandle handle = boot(boot_config(standin_jam(), uint64_t{1} << 16));
  NounSlab huge;
  auto [atom, words] = vm::noun::IndirectAtom::new_zeroed(huge, uint64_t{1} << 17);
  words[(uint64_t{1} << 17) - 1] = 1;
  huge.set_root(atom);
  const auto answer = ask<SerfReplyResult>(handle, [&](auto reply) {
    return SerfRequest::Peek{std::move(huge), std::move(reply)};
  });
  EXPECT_FALSE(answer);
  EXPECT_TRUE(serf_is_gone(handle));
}

// A poke gate that recurses without end (never a tail call) for the mode
// %deep and otherwise answers no effects, crud jobs included.
Noun deep_or_nothing(NockStack& stack) {
  const auto t = [&](std::initializer_list<Noun> nouns) { return Cell::new_tuple(stack, nouns); };
  const Noun recurse = t({D(4), D(9), D(2), D(0), D(1)});
  const Noun deep = t({D(7), t({t({D(1), recurse}), D(0), D(0)}), D(9), D(2), D(0), D(1)});
  const Noun no_effects = t({t({D(1), D(0)}), t({D(0), D(14)}), t({D(4), D(0), D(30)}), t({D(1), D(0)})});
  const Noun is_deep = t({D(5), t({D(1), app::wire::text_atom(stack, "deep")}), t({D(0), D(446)})});
  return t({D(6), is_deep, deep, no_effects});
}

TEST_F(SerfFaultTest, StackExhaustedInsideAnEventTakesTheCrashPath) {
  const SerfHandle handle = boot(boot_config(kernel_with_poke(deep_or_nothing), uint64_t{1} << 20));
  const auto crashed = poke(handle, "deep");
  ASSERT_TRUE(crashed);
  EXPECT_EQ(crashed->root().raw(), 0u);
  EXPECT_EQ(handle.event_number->load(), 1u);
  EXPECT_TRUE(poke(handle, "none"));
  EXPECT_EQ(handle.event_number->load(), 2u);
}

}  // namespace
}  // namespace nockhost::kernel::form::testing
