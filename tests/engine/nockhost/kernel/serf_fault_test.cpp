#include <gtest/gtest.h>

#include <string>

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

// A slab holding one atom that takes exactly `words` slab words.
NounSlab atom_taking(uint64_t words) {
  NounSlab slab;
  auto [atom, data] = vm::noun::IndirectAtom::new_zeroed(slab, words - 2);
  data[words - 3] = 1;
  slab.set_root(atom);
  return slab;
}

// A request with `nouns` as its query, state or cause, and what it printed.
struct Asked {
  std::optional<std::expected<void, HostError>> answer;
  std::string printed;
};
using Request = Asked (*)(const SerfHandle&, NounSlab);

template <class T, class Make>
Asked asked(const SerfHandle& handle, Make make) {
  ::testing::internal::CaptureStderr();
  const auto answer = ask<T>(handle, make);
  Asked result{std::nullopt, ::testing::internal::GetCapturedStderr()};
  if (answer && *answer) result.answer.emplace();
  if (answer && !*answer) result.answer.emplace(std::unexpected(answer->error()));
  return result;
}

Asked peek_with(const SerfHandle& handle, NounSlab query) {
  return asked<SerfReplyResult>(handle, [&](auto reply) { return SerfRequest::Peek{std::move(query), std::move(reply)}; });
}
Asked poke_with(const SerfHandle& handle, NounSlab cause) {
  return asked<SerfReplyResult>(
      handle, [&](auto reply) { return SerfRequest::Poke{mining_wire(), std::move(cause), std::move(reply)}; });
}
Asked load_with(const SerfHandle& handle, NounSlab state) {
  return asked<std::expected<void, HostError>>(handle, [&](auto reply) {
    return SerfRequest::LoadState{std::move(state), {}, 0, std::move(reply)};
  });
}

// The free words a refusal line names: "... words, <free> are free".
uint64_t free_words_named(const std::string& line) {
  const size_t end = line.find(" are free");
  const size_t start = line.rfind(' ', end - 1) + 1;
  return std::stoull(line.substr(start, end - start));
}

// Nouns a request brings that the stack cannot hold fail that request alone,
// as running out of room in an evaluation does, with one line on standard
// error: refused before the copy when they take more than the free room, and
// undone when they fill it, so that what follows the copy runs out. The
// stack is left as it was, and the serf serves the next request.
TEST_F(SerfFaultTest, RequestNounsThatDoNotFitFailTheRequestAlone) {
  const SerfHandle handle = boot(boot_config(standin_jam(), uint64_t{1} << 16));
  const struct {
    const char* name;
    Request request;
  } cases[] = {{"peek", peek_with}, {"poke", poke_with}, {"state load", load_with}};
  for (const auto& c : cases) {
    const Asked too_big = c.request(handle, atom_taking(uint64_t{1} << 17));
    ASSERT_TRUE(too_big.answer) << c.name;
    ASSERT_FALSE(*too_big.answer) << c.name;
    EXPECT_EQ(too_big.answer->error().display(), "VM Error: NonDeterministic(Meme, 0)") << c.name;
    EXPECT_TRUE(too_big.printed.starts_with("serf: " + std::string(c.name) + " refused: its nouns take 131072 words, "))
        << too_big.printed;
    const uint64_t free = free_words_named(too_big.printed);

    const Asked filling = c.request(handle, atom_taking(free));
    ASSERT_TRUE(filling.answer && !*filling.answer) << c.name;
    EXPECT_EQ(filling.answer->error().display(), "VM Error: NonDeterministic(Meme, 0)") << c.name;
    EXPECT_EQ(filling.printed, "serf: " + std::string(c.name) + " refused: the NockStack ran out of room for it\n");
    EXPECT_EQ(free_words_named(c.request(handle, atom_taking(free + 1)).printed), free) << c.name;
  }
  EXPECT_EQ(handle.event_number->load(), 0u);
  EXPECT_EQ(poke(handle, "count")->root().raw(), 1u);
}

// A poke gate that keeps the cause as the kernel's state (the core
// [battery [cause 0]]) and answers no effects: [[1 0] [[0 14] [[0 223] [1 0]]]], the battery at axis
// 14 of the gate's subject, the cause at 223.
Noun keep_the_cause(NockStack& stack) {
  const auto t = [&](std::initializer_list<Noun> nouns) { return Cell::new_tuple(stack, nouns); };
  return t({t({D(1), D(0)}), t({D(0), D(14)}), t({D(0), D(223)}), t({D(1), D(0)})});
}

// A state that fits the stack but not twice over: the event copies it in,
// and keeping the event would copy it again. Running out there takes the
// event back whole, as running out before it does: the request fails alone
// with %meme and one line, the kernel keeps its state and event number, and
// the next request is served.
TEST_F(SerfFaultTest, AnEventTheStackCannotKeepIsTakenBack) {
  const SerfHandle handle = boot(boot_config(kernel_with_poke(keep_the_cause), uint64_t{1} << 16));
  const struct {
    const char* name;
    Request request;
  } cases[] = {{"poke", poke_with}, {"state load", load_with}};
  for (const auto& c : cases) {
    const uint64_t free = handle.room();
    const Asked kept_twice = c.request(handle, atom_taking(free * 2 / 3));
    ASSERT_TRUE(kept_twice.answer && !*kept_twice.answer) << c.name;
    EXPECT_EQ(kept_twice.answer->error().display(), "VM Error: NonDeterministic(Meme, 0)") << c.name;
    EXPECT_EQ(kept_twice.printed, "serf: " + std::string(c.name) + " refused: the NockStack ran out of room for it\n");
    EXPECT_EQ(handle.event_number->load(), 0u) << c.name;
    EXPECT_EQ(handle.room(), free) << c.name;
  }
  NounSlab small;
  small.set_root(D(42));
  EXPECT_TRUE(poke_with(handle, std::move(small)).answer.value());
  EXPECT_EQ(handle.event_number->load(), 1u);
  const auto state = kernel_state(handle);
  ASSERT_TRUE(state && *state);
  EXPECT_EQ((*state)->root().raw(), 42u);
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
