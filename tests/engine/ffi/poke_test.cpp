// The mining step inside the engine: its log events, and miners booted on
// kernels other than the embedded one.

#include "ffi/poke.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "engine/ffi/c_interface.h"
#include "engine/ffi/mining_task.h"
#include "vm/log.h"

namespace ffi::poke {
namespace {

using namespace ffi::testing;

// Records Debug and Info log events as "target message" strings. TearDown clears the sink so later
// tests never write into a destroyed fixture.
struct PokeTest : ::testing::Test {
  SmallStack small_stack;
  std::vector<std::string> events;
  void SetUp() override {
    vm::log::set_sink([this](const vm::log::Event& event) {
      if (event.level == vm::log::Level::Debug || event.level == vm::log::Level::Info) {
        events.emplace_back(std::string(event.target) + " " + std::string(event.message));
      }
    });
  }
  void TearDown() override { vm::log::set_sink({}); }

  // Boots a miner from the given kernel with the environment read from two null inputs.
  std::unique_ptr<NockMiner> miner(std::span<const uint8_t> kernel) {
    return miner::create_miner(kernel, -1, env::read_engine_env(nullptr, nullptr));
  }
};

// Reinterprets the string's characters as bytes without copying; the string must outlive the span.
std::span<const uint8_t> bytes(const std::string& text) { return {reinterpret_cast<const uint8_t*>(text.data()), text.size()}; }

TEST_F(PokeTest, StepEmitsItsEventsInOrder) {
  const auto jam = standin_jam();
  const auto mining = miner(jam);
  ASSERT_TRUE(mining);
  // Creating the miner logs its memory ratio once, so it is cleared before the step's events are
  // counted.
  ASSERT_EQ(events, std::vector<std::string>{"ffi::poke NOCK_MEM_RATIO: 1"});
  events.clear();
  const Task task{"miss"};
  const std::string nonce = text_of(D(7));
  ASSERT_TRUE(mining_once(*mining, bytes(task.json()), nonce));
  // One step logs five events in a fixed order: payload, nonce, decoded mining data, elapsed time,
  // and the protocol's verdict.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_TRUE(events[0].starts_with("ffi::poke mining_task_payload: NewMiningTaskPayload { job_id: 1,")) << events[0];
  EXPECT_EQ(events[1], "ffi::poke nonce_str: " + nonce);
  NounSlab slab;
  EXPECT_EQ(events[2], "ffi::poke mining_data: block_header " + text_of(task.header(slab)) + "\n version " +
                           text_of(task.version(slab)) + "\n target " + text_of(task.target(slab)) + "\n pow_len 3");
  EXPECT_TRUE(events[3].starts_with("ffi::poke mining once cost time: ")) << events[3];
  EXPECT_EQ(events[4], "ffi::protocol didn't find block.");

  events.clear();
  // A kernel effect that fails the result check gives -4, and JSON that is no task gives -2.
  EXPECT_EQ(mining_once(*mining, bytes(Task{"bad-tag"}.json()), nonce).error(), -4);
  EXPECT_EQ(events.back(), "ffi::poke Mining once failed: ErrorInfo(\"result check failed\")");
  EXPECT_EQ(mining_once(*mining, bytes("[]"), nonce).error(), -2);
}

TEST_F(PokeTest, CancelledLoopEndsWithMiningCancelled) {
  const auto jam = standin_jam();
  const auto mining = miner(jam);
  const auto task = payload::decode_mining_payload(bytes(Task{"miss"}.json()));
  ASSERT_TRUE(task);
  std::optional<std::expected<MiningResult, NockMinerError>> ended;
  std::thread loop([&] { ended = mining_loop(*mining, *task, text_of(D(7))); });
  while (mining->cancel_token.running_status() <= 0) std::this_thread::yield();
  mining->cancel();
  loop.join();
  // The loop must have ended with an error, not a result.
  ASSERT_TRUE(ended && !*ended);
  EXPECT_EQ(protocol::debug_string(ended->error()), "ErrorInfo(\"mining cancelled\")");
}

TEST_F(PokeTest, FailedPinningIsLoggedAndTheStepRuns) {
  const auto jam = standin_jam();
  const auto mining = miner(jam);
  // Core 2^20, which is 1048576, is out of range. The failed pinning is logged once and the step
  // still succeeds.
  mining->set_cpu_core(uint64_t{1} << 20);
  ASSERT_TRUE(mining_once(*mining, bytes(Task{"miss"}.json()), text_of(D(7))));
  const std::string expected = "ffi::poke Failed to set CPU affinity to core 1048576: Core 1048576 is out of range";
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.starts_with(expected); }), 1);
}

TEST_F(PokeTest, KernelsThatDoNotBootGiveNoMiner) {
  NounSlab slab;
  // [[0 99] 0]: booting asks for an axis the kernel noun lacks.
  const std::vector<uint8_t> crashing_boot = jam_of(Cell::new_tuple(slab, {Cell::new_tuple(slab, {D(0), D(99)}), D(0)}));
  // Two zero bytes are not a valid jam, and the empty vector gives no kernel at all.
  const std::vector<uint8_t> bad_jam = {0x00, 0x00};
  for (const auto& kernel : {crashing_boot, bad_jam, std::vector<uint8_t>{}}) {
    const std::string reported = stderr_of([&] { EXPECT_EQ(miner(kernel), nullptr); });
    // Each failed boot reports something on standard error instead of failing silently.
    EXPECT_NE(reported, "");
  }
}

TEST_F(PokeTest, UnreadableTestJetsRefuseEveryMiner) {
  const auto jam = standin_jam();
  // A test-jets text that cannot be read makes creation fail and echoes the environment's own
  // error text.
  const env::EngineEnv env = env::read_engine_env(nullptr, "k.x1/one");
  const std::string reported = stderr_of([&] { EXPECT_EQ(miner::create_miner(jam, -1, env), nullptr); });
  EXPECT_EQ(reported, "NOCK_TEST_JETS: " + env.test_jets.error() + "\n");
}

TEST_F(PokeTest, TestJetsReachTheKernel) {
  const auto jam = standin_jam();
  // A readable test-jets text is accepted, and a step on the booted kernel still succeeds.
  const auto mining = miner::create_miner(jam, -1, env::read_engine_env(nullptr, "k.138/one"));
  ASSERT_TRUE(mining);
  EXPECT_TRUE(mining_once(*mining, bytes(Task{"miss"}.json()), text_of(D(7))));
}

}  // namespace
}  // namespace ffi::poke
