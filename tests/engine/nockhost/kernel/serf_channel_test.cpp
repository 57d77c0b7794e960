/*
 * Tests the serf request channel from both ends. Through a booted SerfHandle, pokes from several
 * threads are answered in arrival order, dropping the handle during a poke still lets that poke be
 * answered, and a cancelled long spin returns quickly and leaves the serf usable. LoopTest runs
 * serf_loop on the test thread over a bounded channel filled in advance, collecting the engine's
 * log messages, to check how requests are handled around Stop, on a closed channel and on a state
 * load.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "engine/nockhost/kernel/serf_fixture.h"
#include "nockhost/kernel/form/serf_loop.h"
#include "vm/log.h"

namespace nockhost::kernel::form::testing {
namespace {

using namespace std::chrono_literals;
using Kind = HostError::Kind;

// Long enough (a second or so) that the pokes started after it find the serf
// busy.
constexpr uint64_t LONG_SPIN = 1'000'000;

TEST(SerfChannel, ConcurrentPokersAreServedInArrivalOrder) {
  const SerfHandle handle = boot();
  std::optional<SerfReplyResult> spin, second, third;
  std::jthread busy([&] { spin = poke(handle, "spin", 7, LONG_SPIN); });
  while (handle.cancel_token.running_status() == 0) std::this_thread::sleep_for(1ms);
  std::jthread queued([&] { second = poke(handle, "count"); });
  // The pause lets the second poke enter the channel before the third one is started, which fixes
  // their order.
  std::this_thread::sleep_for(50ms);
  std::jthread waiting([&] { third = poke(handle, "count"); });
  busy.join();
  queued.join();
  waiting.join();
  ASSERT_TRUE(spin && *spin && second && *second && third && *third);
  // count answers with its own event number, so with the spin as event 1 the queued pokes get 2
  // and 3.
  EXPECT_EQ((*second)->root().raw(), 2u);
  EXPECT_EQ((*third)->root().raw(), 3u);
}

TEST(SerfChannel, ReleasingTheHandleMidPokeLeavesThePokeItsAnswer) {
  std::optional<SerfHandle> handle(boot());
  // The poke is sent directly, so its PendingPoke can still be waited on from another thread after
  // the handle is gone.
  PendingPoke pending = handle->poke(mining_wire(), cause("spin", 7, LONG_SPIN / 4));
  std::optional<SerfReplyResult> answer;
  std::jthread poker([&] { answer = std::move(pending).wait(); });
  while (handle->cancel_token.running_status() == 0) std::this_thread::sleep_for(1ms);
  // The handle is dropped while the spin runs; the poke already sent must still receive its
  // answer.
  handle.reset();
  poker.join();
  ASSERT_TRUE(answer && *answer);
}

TEST(SerfChannel, CancelledSpinEndsAtOnceAndTheNextPokeWorks) {
  const SerfHandle handle = boot();
  std::optional<SerfReplyResult> answer;
  std::chrono::steady_clock::time_point answered;
  std::jthread poker([&] {
    // This spin is about a million times LONG_SPIN, so the poke ends within the test only if the
    // cancel works.
    answer = poke(handle, "spin", 7, uint64_t{1} << 40);
    answered = std::chrono::steady_clock::now();
  });
  while (!handle.cancel_token.cancel()) std::this_thread::sleep_for(1ms);
  const auto cancelled = std::chrono::steady_clock::now();
  poker.join();
  // The crud of a spin answers no effects.
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ((*answer)->root().raw(), 0u);
  EXPECT_LT(answered - cancelled, 1s);
  // The cancelled spin still counted as event 1, so the next count is event 2.
  EXPECT_EQ(poke(handle, "count")->root().raw(), 2u);
}

// A serf loop run on this thread over a channel wide enough to queue several
// requests at once, with the engine's DEBUG events collected.
class LoopTest : public ::testing::Test {
 protected:
  LoopTest() {
    // A mutex guards events in case the sink is called from a thread other than the test thread.
    vm::log::set_sink([this](const vm::log::Event& event) {
      std::lock_guard lock(mutex);
      events.emplace_back(event.message);
    });
  }
  // Clearing the sink keeps later tests from logging into this fixture after it is destroyed.
  ~LoopTest() override { vm::log::set_sink({}); }

  // Boots the standin kernel on a fresh stack of 1 << 22 with the prover hot state and no further
  // inputs.
  static Serf standin_serf() {
    const std::vector<uint8_t> jam = standin_jam();
    return Serf::new_(NockStack(uint64_t{1} << 22, 0),
                      SerfInputs{jam, prover_jets::hot::produce_prover_hot_state(), std::nullopt, std::nullopt, {}});
  }
  static SerfRequest poke_request(std::string_view mode, Reply<SerfReplyResult> reply) {
    return SerfRequest{SerfRequest::Poke{mining_wire(), cause(mode), std::move(reply)}};
  }

  std::mutex mutex;
  std::vector<std::string> events;
};

TEST_F(LoopTest, QueuedRequestsAreServedUntilStopAndReleasedAfterIt) {
  // serf_loop runs on this thread, so all four requests must fit in the channel before it starts;
  // a capacity of 4 lets every send return.
  auto [sender, receiver] = utils::channel::bounded<SerfRequest>(4);
  auto [first_reply, first] = utils::channel::oneshot<SerfReplyResult>();
  auto [dropped_reply, dropped] = utils::channel::oneshot<SerfReplyResult>();
  auto [late_reply, late] = utils::channel::oneshot<SerfReplyResult>();
  ASSERT_TRUE(sender.send(poke_request("count", std::move(first_reply))));
  ASSERT_TRUE(sender.send(poke_request("count", std::move(dropped_reply))));
  ASSERT_TRUE(sender.send(SerfRequest{SerfRequest::Stop{}}));
  // This poke comes after Stop, so it is never served, and its reply end is dropped when the loop
  // releases the channel.
  ASSERT_TRUE(sender.send(poke_request("count", std::move(late_reply))));
  { const auto gone = std::move(dropped); }

  // The second poke's receiver was already dropped, so the loop's send of its result fails; the
  // loop logs that and keeps going until Stop.
  serf_loop(standin_serf(), std::move(receiver), std::make_shared<std::atomic<bool>>(false),
            std::make_shared<std::atomic<uint64_t>>(0));

  const auto answered = first.recv();
  ASSERT_TRUE(answered && *answered);
  EXPECT_EQ((*answered)->root().raw(), 1u);
  // late gets no answer, because its reply end was dropped unserved.
  EXPECT_FALSE(late.recv());
  EXPECT_NE(std::find(events.begin(), events.end(), "Failed to send poke result from serf thread"), events.end());
  // Once the loop returns, its receiver is gone, so any further send fails.
  EXPECT_FALSE(sender.send(SerfRequest{SerfRequest::Stop{}}));
}

TEST_F(LoopTest, ClosedChannelIsServedToTheEnd) {
  auto [sender, receiver] = utils::channel::bounded<SerfRequest>(1);
  auto [reply, answer] = utils::channel::oneshot<SerfReplyResult>();
  ASSERT_TRUE(sender.send(poke_request("count", std::move(reply))));
  { const auto gone = std::move(sender); }
  // The sender is already dropped, so with no Stop the loop serves what is queued and returns once
  // the channel is empty.
  serf_loop(standin_serf(), std::move(receiver), std::make_shared<std::atomic<bool>>(false),
            std::make_shared<std::atomic<uint64_t>>(0));
  const auto effects = answer.recv();
  ASSERT_TRUE(effects && *effects);
  EXPECT_EQ((*effects)->root().raw(), 1u);
}

TEST_F(LoopTest, LoadUnderAnotherKernelHashIsLoggedOnce) {
  auto [sender, receiver] = utils::channel::bounded<SerfRequest>(2);
  auto [reply, answer] = utils::channel::oneshot<std::expected<void, HostError>>();
  NounSlab state;
  state.set_root(D(5));
  ASSERT_TRUE(sender.send(SerfRequest{SerfRequest::LoadState{std::move(state), {}, 4, std::move(reply)}}));
  ASSERT_TRUE(sender.send(SerfRequest{SerfRequest::Stop{}}));
  serf_loop(standin_serf(), std::move(receiver), std::make_shared<std::atomic<bool>>(false),
            std::make_shared<std::atomic<uint64_t>>(0));
  ASSERT_TRUE(answer.recv());
  // The single load must log its import from another kernel hash exactly once.
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const std::string& event) { return event.starts_with("Importing state from kernel hash 0000"); }),
            1);
}

}  // namespace
}  // namespace nockhost::kernel::form::testing
