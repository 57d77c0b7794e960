// Miners end to end through the shared library, on the stand-in kernel it
// embeds.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "engine/ffi/c_interface.h"
#include "engine/ffi/mining_task.h"
#include "engine/ffi/thread_hold.h"
#include "ffi/cpu.h"
#include "ffi/miner.h"
#include "standin/kernel.h"

namespace ffi::testing {
namespace {

struct MinerTest : ::testing::Test {
  SmallStack small_stack;
};

std::string stdout_of(const std::function<void()>& call) {
  ::testing::internal::CaptureStdout();
  call();
  return ::testing::internal::GetCapturedStdout();
}

TEST_F(MinerTest, FoundBlockCarriesADigThatMeetsTheTarget) {
  const Miner miner;
  ASSERT_NE(miner.handle, nullptr);
  const Task task{"find"};
  NounSlab slab;
  const Noun nonce = Cell::new_tuple(slab, {D(11), D(12)});
  Once once;
  mine_once(miner.handle, task.json(), text_of(nonce), once);
  ASSERT_EQ(once.status, 0);
  EXPECT_EQ(once.nonce_bytes(), jam_of(nonce));
  const Noun poke = Cell::new_tuple(
      slab, {word(slab, "pow"), task.header(slab), task.candidate(slab, nonce), D(11), task.target(slab), D(3)});
  EXPECT_EQ(once.poke_bytes(), jam_of(poke));

  char dig[128];
  const int32_t dig_len = parse_poke_dig_ffi(once.poke, once.poke_len, dig);
  ASSERT_GT(dig_len, 0);
  const std::string target = text_of(task.target(slab));
  EXPECT_EQ(check_target_ffi(dig, dig_len, target.data(), target.size()), 1);
}

TEST_F(MinerTest, NoBlockAndNoEffectsLeaveEmptyBuffers) {
  const Miner miner;
  NounSlab slab;
  const struct {
    std::string_view mode;
    std::vector<uint8_t> nonce;
  } cases[] = {{"miss", jam_of(D(8))}, {"none", {}}};
  for (const auto& c : cases) {
    Once once;
    mine_once(miner.handle, Task{c.mode}.json(), text_of(D(7)), once);
    ASSERT_EQ(once.status, 0) << c.mode;
    EXPECT_EQ(once.poke_len, 0u) << c.mode;
    EXPECT_NE(once.poke, nullptr) << c.mode;
    EXPECT_EQ(once.nonce_bytes(), c.nonce) << c.mode;
  }
}

TEST_F(MinerTest, UnreadableAnswersAndBadTextsFailTheStep) {
  const Miner miner;
  for (const std::string_view mode : {"bad-root", "bad-first", "bad-poke", "bad-tag", "bad-tail", "bad-found",
                                      "crash-hard", "no-such-mode"}) {
    Once once;
    mine_once(miner.handle, Task{mode}.json(), text_of(D(7)), once);
    EXPECT_EQ(once.status, -4) << mode;
  }
  // A nonce that is not blank and not noun text.
  const std::string bad_texts[] = {std::string(" ").append(text_of(D(7))), "AA="};
  for (const auto& nonce : bad_texts) {
    Once once;
    mine_once(miner.handle, Task{"miss"}.json(), nonce, once);
    EXPECT_EQ(once.status, -4) << nonce;
  }
  Once empty_header;
  const std::string payload = R"({"job_id":1,"block_header":"","version":")" + text_of(D(0)) +
                              R"(","target":")" + text_of(D(0)) + R"(","pow_len":1})";
  mine_once(miner.handle, payload, text_of(D(7)), empty_header);
  EXPECT_EQ(empty_header.status, -4);
}

TEST_F(MinerTest, RefusalsComeBeforeAnythingIsDrawnOrPrinted) {
  const Miner miner;
  const std::string task = Task{"miss"}.json();
  uint8_t* buffer = nullptr;
  uint64_t length = 0;
  const std::string printed = stdout_of([&] {
    EXPECT_EQ(nock_miner_mining_once(nullptr, task.data(), task.size(), nullptr, 0, &buffer, &length, &buffer, &length), -1);
    EXPECT_EQ(nock_miner_mining_once(miner.handle, nullptr, 0, nullptr, 0, &buffer, &length, &buffer, &length), -1);
    EXPECT_EQ(nock_miner_mining_once(miner.handle, task.data(), task.size(), nullptr, 0, &buffer, &length, nullptr, &length), -1);
    EXPECT_EQ(nock_miner_mining_once(miner.handle, task.data(), task.size(), nullptr, 0, &buffer, &length, &buffer, nullptr), -1);
    for (const std::string payload : {"", "{}", "[1,\"\",\"\",\"\"]", "{\"job_id\":1}"}) {
      EXPECT_EQ(nock_miner_mining_once(miner.handle, payload.data(), payload.size(), nullptr, 0, &buffer, &length,
                                       &buffer, &length),
                -2)
          << payload;
    }
  });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(buffer, nullptr);
}

TEST_F(MinerTest, BlankNonceIsDrawnWithFiveRandomLines) {
  const Miner miner;
  for (const std::string nonce : {"", " \n\t", "\u3000"}) {
    Once once;
    const std::string printed = stdout_of([&] { mine_once(miner.handle, Task{"miss"}.json(), nonce, once); });
    EXPECT_EQ(once.status, 0);
    size_t lines = 0;
    for (size_t at = printed.find("random: "); at != std::string::npos; at = printed.find("random: ", at + 1)) ++lines;
    EXPECT_EQ(lines, 5u) << printed;
  }
}

TEST_F(MinerTest, PowLenMustFitADirectAtom) {
  const Miner miner;
  NounSlab slab;
  Once largest;
  const Task echo{"echo", vm::noun::DIRECT_MAX};
  mine_once(miner.handle, echo.json(), text_of(D(7)), largest);
  ASSERT_EQ(largest.status, 0);
  EXPECT_EQ(largest.nonce_bytes(), jam_of(echo.candidate(slab, D(7))));

  const std::string too_large = R"({"job_id":1,"block_header":")" + text_of(D(1)) + R"(","version":")" +
                                text_of(word(slab, "echo")) + R"(","target":")" + text_of(D(1)) +
                                R"(","pow_len":9223372036854775808})";
  Once refused;
  mine_once(miner.handle, too_large, text_of(D(7)), refused);
  EXPECT_EQ(refused.status, -4);
}

TEST_F(MinerTest, MiningAllWalksThreeMissesToAFoundBlock) {
  const Miner miner;
  const Task walk{"walk", 3};
  NounSlab slab;
  const std::string first = text_of(Cell::new_tuple(slab, {D(0), D(5)}));
  char* json = nullptr;
  uint64_t json_len = 0;
  const std::string task = walk.json();
  ASSERT_EQ(nock_miner_mining_all(miner.handle, task.data(), task.size(), first.data(), first.size(), &json, &json_len), 0);
  const Noun winner = Cell::new_tuple(slab, {D(3), D(5)});
  const Noun poke = Cell::new_tuple(
      slab, {word(slab, "pow"), walk.header(slab), walk.candidate(slab, winner), D(3), walk.target(slab), D(3)});
  EXPECT_EQ(std::string(json, json_len),
            R"({"poke":")" + text_of(poke) + R"(","nonce":")" + text_of(winner) + R"("})");
  free_mining_result(reinterpret_cast<uint8_t*>(json));
}

TEST_F(MinerTest, MiningAllStatuses) {
  const Miner miner;
  const std::string task = Task{"find"}.json();
  const std::string bad_nonce = "AA=";
  char* json = nullptr;
  uint64_t json_len = 0;
  EXPECT_EQ(nock_miner_mining_all(miner.handle, nullptr, 0, nullptr, 0, &json, &json_len), -1);
  EXPECT_EQ(nock_miner_mining_all(miner.handle, task.data(), task.size(), nullptr, 0, nullptr, &json_len), -1);
  EXPECT_EQ(nock_miner_mining_all(miner.handle, "{}", 2, nullptr, 0, &json, &json_len), -2);
  EXPECT_EQ(nock_miner_mining_all(miner.handle, task.data(), task.size(), bad_nonce.data(), bad_nonce.size(), &json,
                                  &json_len),
            -4);
  const std::string crash = Task{"bad-tag"}.json();
  stdout_of([&] {
    EXPECT_EQ(nock_miner_mining_all(miner.handle, crash.data(), crash.size(), nullptr, 0, &json, &json_len), -4);
  });
  EXPECT_EQ(json, nullptr);
}

// What nock_miner_mining_once_bytes handed over, released with it.
struct BytesOnce : Once {
  ~BytesOnce() {
    if (status != 0) return;
    free_mining_bytes_result(poke, nonce);
    status = -1;
  }
};

TEST_F(MinerTest, OnceBytesBuildsLittleEndianAtoms) {
  const Miner miner;
  NounSlab slab;
  const std::string version = text_of(word(slab, "echo"));
  const uint8_t header[] = {0x01, 0x02};
  const uint8_t target[] = {0xff, 0x00, 0x10};
  const uint8_t nonce[] = {0x01, 0x00, 0x00, 0x00};
  BytesOnce out;
  out.status = nock_miner_mining_once_bytes(miner.handle, header, sizeof header, version.data(), version.size(),
                                            target, sizeof target, nonce, sizeof nonce, 42, &out.poke, &out.poke_len,
                                            &out.nonce, &out.nonce_len);
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(out.poke_len, 0u);
  const Noun candidate = Cell::new_tuple(slab, {word(slab, "echo"), D(0x0201), D(1), D(0x1000ff), D(42)});
  EXPECT_EQ(out.nonce_bytes(), jam_of(candidate));

  BytesOnce null_header;
  null_header.status = nock_miner_mining_once_bytes(miner.handle, nullptr, 5, version.data(), version.size(), nullptr,
                                                    0, nonce, sizeof nonce, 1, &null_header.poke,
                                                    &null_header.poke_len, &null_header.nonce, &null_header.nonce_len);
  ASSERT_EQ(null_header.status, 0);
  EXPECT_EQ(null_header.nonce_bytes(), jam_of(Cell::new_tuple(slab, {word(slab, "echo"), D(0), D(1), D(0), D(1)})));
}

TEST_F(MinerTest, OnceBytesFailuresPrintOneLine) {
  const Miner miner;
  NounSlab slab;
  const std::string echo = text_of(word(slab, "echo"));
  const uint8_t nonce[] = {7};
  const struct {
    std::string version;
    uint64_t pow_len;
    std::string line;
  } cases[] = {
      {"", 1, "Mining once bytes failed: ErrorInfo(\"cue: truncated buffer\")\n"},
      {echo, uint64_t{1} << 63,
       "Mining once bytes failed: ErrorInfo(\"pow_len 9223372036854775808 does not fit a direct atom\")\n"},
  };
  for (const auto& c : cases) {
    BytesOnce out;
    const std::string printed = stdout_of([&] {
      out.status = nock_miner_mining_once_bytes(miner.handle, nullptr, 0, c.version.data(), c.version.size(), nullptr,
                                                0, nonce, 1, c.pow_len, &out.poke, &out.poke_len, &out.nonce,
                                                &out.nonce_len);
    });
    EXPECT_EQ(out.status, -4);
    EXPECT_EQ(printed, c.line);
  }
  BytesOnce refused;
  const std::string printed = stdout_of([&] {
    refused.status = nock_miner_mining_once_bytes(miner.handle, nullptr, 0, echo.data(), echo.size(), nullptr, 0,
                                                  nullptr, 0, 1, &refused.poke, &refused.poke_len, nullptr,
                                                  &refused.nonce_len);
  });
  EXPECT_EQ(refused.status, -1);
  EXPECT_EQ(printed, "");
}

// The raw poke of a stand-in cause [mode [0 [nonce [0 0]]]].
struct RawPoke {
  int32_t status = 99;
  std::vector<uint8_t> output;
};
RawPoke raw_poke(NockMiner* miner, std::string_view mode, uint64_t nonce = 0) {
  NounSlab slab;
  const std::vector<uint8_t> cause = jam_of(Cell::new_tuple(slab, {word(slab, mode), D(0), D(nonce), D(0), D(0)}));
  uint8_t* out = nullptr;
  uint64_t out_len = 0;
  RawPoke poke;
  poke.status = nock_miner_mining(miner, cause.data(), cause.size(), &out, &out_len);
  if (poke.status == 0) {
    poke.output.assign(out, out + out_len);
    free_mining_result(out);
  }
  return poke;
}

TEST_F(MinerTest, RawPokeHandsTheEffectListBackJammed) {
  const Miner miner;
  EXPECT_EQ(raw_poke(miner.handle, "none").output, std::vector<uint8_t>{0x02});
  NounSlab slab;
  EXPECT_EQ(raw_poke(miner.handle, "echo", 9).output,
            jam_of(Cell::new_tuple(slab, {Cell::new_tuple(slab, {word(slab, "mine-result"), D(1),
                                                                 Cell::new_tuple(slab, {word(slab, "echo"), D(0), D(9),
                                                                                        D(0), D(0)})}),
                                          D(0)})));
  uint8_t* out = nullptr;
  uint64_t out_len = 0;
  const uint8_t not_a_jam[] = {0x00};
  EXPECT_EQ(nock_miner_mining(miner.handle, not_a_jam, 0, &out, &out_len), -3);
  EXPECT_EQ(nock_miner_mining(miner.handle, not_a_jam, 1, &out, &out_len), -3);
  EXPECT_EQ(nock_miner_mining(miner.handle, nullptr, 1, &out, &out_len), -1);
  EXPECT_EQ(nock_miner_mining(nullptr, not_a_jam, 1, &out, &out_len), -1);
  EXPECT_EQ(out, nullptr);
}

// A kernel whose poke arm answers an atom, of which no event can be made:
// its serf thread ends at the first poke. That call and every later one on
// the miner fail with -4 and the line that says so; later ones at once.
TEST_F(MinerTest, EndedSerfFailsEveryMiningCall) {
  vm::mem::NockStack stack(uint64_t{1} << 16, 0);
  using namespace kernels::standin;
  const Noun atom_answer = arm(stack, Cell::new_(stack, D(1), D(5)));
  const Noun kernel = raw_kernel(
      stack, Cell::new_tuple(stack, {battery(stack, load_arm(stack), peek_arm(stack), atom_answer), D(0), D(0)}));
  const auto miner = miner::create_miner(jam_of(kernel), -1, env::read_engine_env(nullptr, nullptr));
  ASSERT_TRUE(miner);
  const std::string ended = "the miner's serf thread has ended\n";
  RawPoke first;
  const std::string first_printed = stderr_of([&] { first = raw_poke(miner.get(), "count"); });
  EXPECT_EQ(first.status, -4);
  // The serf writes its last line before the caller can see it ended.
  EXPECT_TRUE(first_printed.starts_with("serf thread ended: ")) << first_printed;
  EXPECT_TRUE(first_printed.ends_with("\n" + ended)) << first_printed;
  while (!miner->serf_handle->has_ended()) std::this_thread::yield();

  const std::string task = Task{"find"}.json();
  const std::string version = text_of(D(1));
  const std::function<int32_t()> calls[] = {
      [&] { return raw_poke(miner.get(), "count").status; },
      [&] {
        Once once;
        mine_once(miner.get(), task, text_of(D(7)), once);
        return once.status;
      },
      [&] {
        char* json = nullptr;
        uint64_t json_len = 0;
        return nock_miner_mining_all(miner.get(), task.data(), task.size(), nullptr, 0, &json, &json_len);
      },
      [&] {
        uint8_t* poke = nullptr;
        uint8_t* nonce = nullptr;
        uint64_t poke_len = 0, nonce_len = 0;
        return nock_miner_mining_once_bytes(miner.get(), nullptr, 0, version.data(), version.size(), nullptr, 0, nullptr,
                                            0, 3, &poke, &poke_len, &nonce, &nonce_len);
      },
  };
  for (const auto& call : calls) {
    int32_t status = 0;
    EXPECT_EQ(stderr_of([&] { status = call(); }), ended);
    EXPECT_EQ(status, -4);
  }
}

TEST_F(MinerTest, TwoMinersKeepTheirOwnKernels) {
  const Miner first;
  const Miner second;
  for (uint64_t event = 1; event <= 3; ++event) EXPECT_EQ(raw_poke(first.handle, "count").output, jam_of(D(event)));
  EXPECT_EQ(raw_poke(second.handle, "count").output, jam_of(D(1)));
}

// Runs a long %mode step on a thread and cancels it twice while its serf is
// held inside the step's evaluation, so the first cancel provably finds it
// running and the second provably comes before it ends. Returns the step's
// status with whether its buffers were empty.
//
// A step of 2^40 counts still ends by itself within milliseconds, when the
// small NockStack runs out; a busy machine can miss that window, so a step
// that ended before it was caught is followed by a fresh one.
struct Cancelled {
  int32_t status;
  bool empty;
};
Cancelled cancel_running_step(const Miner& miner, std::string_view mode) {
  const auto running = [&] { return miner.handle->cancel_token.running_status() > 0; };
  for (;;) {
    Once once;
    std::atomic<bool> ended = false;
    std::thread step([&] {
      mine_once(miner.handle, Task{mode, uint64_t{1} << 40}.json(), text_of(D(7)), once);
      ended = true;
    });
    while (!running() && !ended) std::this_thread::yield();
    bool caught = false;
    if (!ended) {
      const ThreadHold serf(*miner.handle->serf_handle->serf_thread);
      // Nothing else evaluates on this serf: a running evaluation is the step's.
      caught = running();
      if (caught) {
        EXPECT_EQ(nock_miner_cancel(miner.handle), 1);
        EXPECT_EQ(nock_miner_cancel(miner.handle), 0);
        EXPECT_EQ(nock_miner_is_cancelled(miner.handle), 0);
      }
    }
    step.join();
    if (caught) return {once.status, once.status == 0 && once.poke_len == 0 && once.nonce_len == 0};
  }
}

TEST_F(MinerTest, CancelEndsARunningStep) {
  const Miner miner;
  EXPECT_EQ(nock_miner_cancel(miner.handle), 0);
  EXPECT_EQ(nock_miner_cancel(nullptr), -1);
  EXPECT_EQ(nock_miner_is_cancelled(nullptr), -1);

  const Cancelled spin = cancel_running_step(miner, "spin");
  EXPECT_EQ(spin.status, 0);
  EXPECT_TRUE(spin.empty);
  EXPECT_EQ(cancel_running_step(miner, "spin-hard").status, -4);

  Once after;
  mine_once(miner.handle, Task{"miss"}.json(), text_of(D(1)), after);
  EXPECT_EQ(after.status, 0);
}

// A loop that never finds a block ends after the step under way when a cancel
// comes: %miss steps run back to back, so the cancel may fall between two
// evaluations; a %spin step runs until the cancel interrupts it.
TEST_F(MinerTest, MiningAllEndsAfterTheStepACancelFallsIn) {
  const Miner miner;
  for (const Task task : {Task{"miss"}, Task{"spin", uint64_t{1} << 40}}) {
    const std::string payload = task.json();
    int32_t status = 99;
    std::thread loop([&] {
      char* json = nullptr;
      uint64_t json_len = 0;
      status = nock_miner_mining_all(miner.handle, payload.data(), payload.size(), nullptr, 0, &json, &json_len);
    });
    while (miner.handle->cancel_token.running_status() <= 0) std::this_thread::yield();
    nock_miner_cancel(miner.handle);
    loop.join();
    EXPECT_EQ(status, -4) << task.mode;
  }
  Once after;
  mine_once(miner.handle, Task{"miss"}.json(), text_of(D(1)), after);
  EXPECT_EQ(after.status, 0);
}

TEST_F(MinerTest, CreationFailsWithoutAStack) {
  setenv("NOCK_MEM_RATIO", "0", 1);
  const std::string reported = stderr_of([] { EXPECT_EQ(create_nock_miner(-1), nullptr); });
  EXPECT_NE(reported, "");
  free_nock_miner(nullptr);
}

TEST_F(MinerTest, SerfThreadIsNamedSerfAndPinned) {
  const auto cpus = cpu::thread_cpu_list();
  ASSERT_TRUE(cpus);
  const Miner miner(1);
  ASSERT_NE(miner.handle, nullptr);
  EXPECT_FALSE(miner.handle->cpu_core());
  const pthread_t serf = *miner.handle->serf_handle->serf_thread;
  char name[16] = {};
  ASSERT_EQ(pthread_getname_np(serf, name, sizeof name), 0);
  EXPECT_STREQ(name, "serf");
  if (cpus->size() == 1) GTEST_SKIP() << "one CPU: pinning cannot be told apart";
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(pthread_getaffinity_np(serf, sizeof mask, &mask), 0);
  EXPECT_EQ(CPU_COUNT(&mask), 1);
  EXPECT_TRUE(CPU_ISSET((*cpus)[1], &mask));
}

// Affinity calls pin the thread that makes them, so each runs on its own.
template <class Body>
void on_own_thread(Body body) {
  std::thread(body).join();
}

TEST_F(MinerTest, AffinityCallsPinTheCallerAndStoreTheCore) {
  const Miner miner;
  const uint64_t cpus = cpu::thread_cpu_list()->size();
  on_own_thread([&] {
    EXPECT_EQ(nock_miner_set_cpu_affinity(nullptr, 0), -1);
    EXPECT_EQ(nock_miner_set_cpu_affinity(miner.handle, cpus), -2);
    EXPECT_FALSE(miner.handle->cpu_core());
    EXPECT_EQ(nock_miner_set_cpu_affinity(miner.handle, cpus - 1), 0);
    EXPECT_EQ(miner.handle->cpu_core(), cpus - 1);
    EXPECT_EQ(cpu::thread_cpu_list()->size(), 1u);
    // The next step asks for a core the pinned thread's list lacks (unless it
    // is 0): the step logs that and runs all the same.
    Once once;
    mine_once(miner.handle, Task{"miss"}.json(), text_of(D(1)), once);
    EXPECT_EQ(once.status, 0);
  });
  on_own_thread([&] {
    const uint64_t out_of_range[] = {0, cpus};
    const uint64_t last_first[] = {cpus - 1, 0};
    EXPECT_EQ(nock_miner_set_cpu_affinity_multiple(miner.handle, nullptr, 1), -1);
    EXPECT_EQ(nock_miner_set_cpu_affinity_multiple(miner.handle, last_first, 0), -2);
    EXPECT_EQ(nock_miner_set_cpu_affinity_multiple(miner.handle, out_of_range, 2), -2);
    EXPECT_EQ(cpu::thread_cpu_list()->size(), cpus);
    EXPECT_EQ(nock_miner_set_cpu_affinity_multiple(miner.handle, last_first, 2), 0);
    EXPECT_EQ(miner.handle->cpu_core(), cpus - 1);
  });
  uint64_t* cores = nullptr;
  uint64_t count = 0;
  EXPECT_EQ(nock_miner_get_cpu_affinity(miner.handle, &cores, nullptr), -1);
  ASSERT_EQ(nock_miner_get_cpu_affinity(miner.handle, &cores, &count), 0);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(cores[0], 0u);
  free_cpu_affinity_result(cores);
}

TEST_F(MinerTest, EightMinersMineThroughACancelStorm) {
  constexpr int kThreads = 8;
  std::vector<NockMiner*> miners(kThreads);
  for (auto& miner : miners) {
    miner = create_nock_miner(-1);
    ASSERT_NE(miner, nullptr);
  }
  std::atomic<bool> storming = true;
  std::thread storm([&] {
    while (storming) {
      for (NockMiner* miner : miners) nock_miner_cancel(miner);
    }
  });
  std::vector<std::thread> workers;
  std::atomic<int> unexpected = 0;
  for (NockMiner* miner : miners) {
    workers.emplace_back([miner, &unexpected] {
      for (int i = 0; i < 20; ++i) {
        Once once;
        mine_once(miner, Task{i % 2 == 0 ? "miss" : "spin", 200}.json(), text_of(D(i)), once);
        if (once.status != 0 && once.status != -4) ++unexpected;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  storming = false;
  storm.join();
  EXPECT_EQ(unexpected, 0);
  for (NockMiner* miner : miners) {
    Once found;
    mine_once(miner, Task{"find"}.json(), text_of(D(1)), found);
    EXPECT_EQ(found.status, 0);
    EXPECT_GT(found.poke_len, 0u);
    free_nock_miner(miner);
  }
}

}  // namespace
}  // namespace ffi::testing
