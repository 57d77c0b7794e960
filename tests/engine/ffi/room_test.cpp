// Input against a miner's room, through the C interface: every stage of a
// request that can run out of the serf's NockStack (decoding the input,
// copying it in, the evaluation, keeping the event, handing the results out)
// fails that request alone, or has the room it needs, and the next call on the
// same miner succeeds. Miners have NOCK_MEM_RATIO=1: 671,088 words of stack.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ffi/c_interface.h"
#include "engine/ffi/mining_task.h"
#include "ffi/miner.h"
#include "standin/kernel.h"

namespace ffi::testing {
namespace {

// The stand-in's arms with a poke gate that keeps the cause as the kernel's
// state (the core [battery [cause 0]]) and answers no effects: [[1 0] [[0 14]
// [[0 223] [1 0]]]], the battery at axis 14 of the gate's subject, the cause
// at 223.
std::vector<uint8_t> keeping_kernel() {
  vm::mem::NockStack stack(uint64_t{1} << 16, 0);
  using namespace kernels::standin;
  const auto t = [&](std::initializer_list<Noun> nouns) { return Cell::new_tuple(stack, nouns); };
  const Noun keep = arm(stack, t({t({D(1), D(0)}), t({D(0), D(14)}), t({D(0), D(223)}), t({D(1), D(0)})}));
  return jam_of(raw_kernel(stack, t({battery(stack, load_arm(stack), peek_arm(stack), keep), D(0), D(0)})));
}

std::string payload(std::string_view mode, Noun header, uint64_t pow_len = 3) {
  NounSlab slab;
  return R"({"job_id":1,"block_header":")" + text_of(header) + R"(","version":")" + text_of(word(slab, mode)) +
         R"(","target":")" + text_of(wide_target(slab)) + R"(","pow_len":)" + std::to_string(pow_len) + "}";
}

// What one call returned, and printed on standard error.
struct Outcome {
  int32_t status;
  std::string printed;
  std::vector<uint8_t> poke;
  std::vector<uint8_t> nonce;
};

Outcome step(NockMiner* miner, const std::string& task) {
  Once once;
  const std::string printed = stderr_of([&] { mine_once(miner, task, text_of(D(7)), once); });
  return {once.status, printed, once.status == 0 ? once.poke_bytes() : std::vector<uint8_t>{},
          once.status == 0 ? once.nonce_bytes() : std::vector<uint8_t>{}};
}

Outcome raw_poke(NockMiner* miner, const std::vector<uint8_t>& cause) {
  uint8_t* out = nullptr;
  uint64_t out_len = 0;
  Outcome outcome{};
  outcome.printed = stderr_of([&] { outcome.status = nock_miner_mining(miner, cause.data(), cause.size(), &out, &out_len); });
  if (outcome.status == 0) free_mining_result(out);
  return outcome;
}

TEST(RoomTest, EveryStageOfARequestFailsItAloneOrHasTheRoom) {
  const SmallStack small_stack;
  NounSlab slab;
  const Noun target = wide_target(slab);
  // The serf's free words decide how much of a header fits: a header that
  // decodes within them whose candidate (four more cells) does not.
  const auto header_filling = [&](NockMiner* miner) {
    return deep_list(slab, (miner->serf_handle->room() - 9) / 3);
  };
  const Noun too_long = deep_list(slab, 400'000);
  const Noun long_header = deep_list(slab, 200'000);
  const Noun kept_twice = deep_list(slab, 150'000);
  const auto candidate = [&](std::string_view mode, Noun header) {
    return Cell::new_tuple(slab, {word(slab, mode), header, D(7), target, D(3)});
  };
  const std::string out_of_room = "serf: poke refused: its nouns take more than the ";

  const struct {
    const char* stage;
    bool keeping;
    std::function<Outcome(NockMiner*)> call;
    int32_t status;
    std::string printed;  // its start
    std::vector<uint8_t> answer = {};  // the output that is not empty, on success
  } cases[] = {
      {"decoding a task", false, [&](NockMiner* m) { return step(m, payload("find", too_long)); }, -4, out_of_room},
      {"decoding a cause", false,
       [&](NockMiner* m) { return raw_poke(m, jam_of(candidate("miss", too_long))); }, -3, out_of_room},
      {"decoding an atom", false,
       [&](NockMiner* m) {
         return raw_poke(m, jam_of(Atom::from_le_bytes(slab, std::vector<uint8_t>(10'000'004, 0xa5))));
       },
       -3, out_of_room},
      {"copying in", false, [&](NockMiner* m) { return step(m, payload("find", header_filling(m))); }, -4,
       "serf: poke refused: its nouns take "},
      {"the evaluation", false, [&](NockMiner* m) { return step(m, payload("spin-hard", D(1), uint64_t{1} << 40)); },
       -4, ""},
      {"keeping the event", true, [&](NockMiner* m) { return step(m, payload("miss", kept_twice)); }, -4,
       "serf: poke refused: the NockStack ran out of room for it\n"},
      {"an answer holding the header", false, [&](NockMiner* m) { return step(m, payload("find", long_header)); }, 0,
       "",
       jam_of(Cell::new_tuple(slab, {word(slab, "pow"), long_header, candidate("find", long_header), D(7), target,
                                     D(3)}))},
      {"results out", false, [&](NockMiner* m) { return step(m, payload("echo", long_header)); }, 0, "",
       jam_of(candidate("echo", long_header))},
  };
  const env::EngineEnv env = env::read_engine_env(nullptr, nullptr);
  for (const auto& c : cases) {
    const auto miner = miner::create_miner(c.keeping ? keeping_kernel() : standin_jam(), -1, env);
    ASSERT_TRUE(miner) << c.stage;
    const Outcome outcome = c.call(miner.get());
    EXPECT_EQ(outcome.status, c.status) << c.stage;
    EXPECT_TRUE(outcome.printed.starts_with(c.printed)) << c.stage << ": " << outcome.printed;
    EXPECT_LE(std::count(outcome.printed.begin(), outcome.printed.end(), '\n'), 1) << c.stage;
    EXPECT_EQ(outcome.poke.empty() ? outcome.nonce : outcome.poke, c.answer) << c.stage;
    EXPECT_FALSE(miner->serf_handle->has_ended()) << c.stage;

    const Outcome next = step(miner.get(), Task{"miss"}.json());
    EXPECT_EQ(next.status, 0) << c.stage;
    EXPECT_EQ(next.nonce, c.keeping ? std::vector<uint8_t>{} : jam_of(D(8))) << c.stage;
  }
}

}  // namespace
}  // namespace ffi::testing
