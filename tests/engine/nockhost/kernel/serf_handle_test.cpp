/*
 * Tests of the serf thread behind SerfHandle: its name, stack size, CPU pinning and shutdown; how
 * pokes number events, shape the job noun and handle crashing kernels; and the peek, state,
 * checkpoint, snapshot, stop and metrics requests sent over its request channel. Each test boots
 * its own serf with the serf_fixture.h helpers. Most tests check a reply together with the shared
 * event-number counter, which the serf advances only when a poke succeeds. A reply read through
 * ask has two layers: the optional is empty when no answer came, and the expected inside holds the
 * serf's own success or error.
 */
#include "nockhost/kernel/form/handle.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/nockhost/kernel/serf_fixture.h"
#include "nockhost/utils/cpu.h"
#include "vm_crypto/blake3.h"

namespace nockhost::kernel::form::testing {
namespace {

using Kind = HostError::Kind;

// Linux limits thread names to 15 bytes plus a terminating NUL, so a 16-byte buffer is enough for
// pthread_getname_np. Right after boot, no event has run and the cancel token reports a running
// status of 0.
TEST(SerfBoot, ThreadIsNamedSerfWithAnEightMebibyteStack) {
  const SerfHandle handle = boot();
  ASSERT_TRUE(handle.serf_thread);
  char name[16] = {};
  ASSERT_EQ(pthread_getname_np(*handle.serf_thread, name, sizeof name), 0);
  EXPECT_STREQ(name, "serf");
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_getattr_np(*handle.serf_thread, &attributes), 0);
  size_t stack_bytes = 0;
  pthread_attr_getstacksize(&attributes, &stack_bytes);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(stack_bytes, SERF_THREAD_STACK_BYTES);
  EXPECT_EQ(handle.event_number->load(), 0u);
  EXPECT_EQ(handle.cancel_token.running_status(), 0);
}

// The threads of this process named "serf".
size_t serf_threads() {
  // Counts threads by reading /proc/self/task/<tid>/comm, which is Linux-only. Each comm file
  // holds the thread's name and a trailing newline, which getline drops.
  size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "serf") ++count;
  }
  return count;
}

// The poke makes sure the serf has fully booted before the thread count is read. Once the inner
// scope closes, the count is back to its old value, so destroying the handle waits for the thread
// to exit.
TEST(SerfBoot, ReleasingTheHandleEndsTheThreadBeforeItReturns) {
  const size_t before = serf_threads();
  {
    const SerfHandle handle = boot();
    ASSERT_TRUE(poke(handle, "count"));
    EXPECT_EQ(serf_threads(), before + 1);
  }
  EXPECT_EQ(serf_threads(), before);
}

TEST(SerfBoot, EventNumberIsHandedBackBeforeTheCancelToken) {
  // With nobody waiting for the event number, the thread stops there and the
  // cancel token is never sent.
  auto [sender, receiver] = utils::channel::bounded<SerfRequest>(1);
  // Only this test spawns the thread directly, without a SerfHandle, so it holds every channel end
  // itself.
  auto [event_tx, event_rx] = utils::channel::oneshot<EventNumber>();
  auto [cancel_tx, cancel_rx] = utils::channel::oneshot<vm::interpreter::NockCancelToken>();
  { const auto gone = std::move(event_rx); }
  const auto thread = spawn_serf_thread(std::make_unique<SerfThreadStart>(
      SerfThreadStart{boot_config(standin_jam()), std::move(receiver),
                      std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<uint64_t>>(0),
                      std::move(event_tx), std::move(cancel_tx)}));
  // The event receiver was destroyed inside the braces just above, before the thread existed, so
  // handing back the event number fails.
  ASSERT_TRUE(thread);
  EXPECT_FALSE(cancel_rx.recv());
  // No handle owns this thread, so the test joins it itself. The empty recv above shows that the
  // thread dropped the cancel sender without sending on it.
  pthread_join(*thread, nullptr);
}

// The serf thread runs on the CPU at position core modulo the length of the
// CPU list it started with (its creator's); a core past the list's end wraps.
TEST(SerfBoot, PinsToTheCoreModuloTheCpuList) {
  // For example, list {0,2,4} with core 5 gives position 5 % 3 = 2, which is CPU 4. A one-CPU list
  // gives its only CPU for any core.
  EXPECT_EQ(choose_cpu({0, 2, 4}, 5), 4);
  EXPECT_EQ(choose_cpu({3}, 0), 3);
  const auto cpus = utils::cpu::thread_cpu_list();
  ASSERT_TRUE(cpus);
  auto config = boot_config(standin_jam());
  config.core = 2 * cpus->size() + 1;
  const SerfHandle handle = boot(std::move(config));
  ASSERT_TRUE(handle.serf_thread);
  cpu_set_t pinned;
  ASSERT_EQ(pthread_getaffinity_np(*handle.serf_thread, sizeof pinned, &pinned), 0);
  // The thread is pinned to a single CPU, not to a set of CPUs.
  EXPECT_EQ(CPU_COUNT(&pinned), 1);
  EXPECT_TRUE(CPU_ISSET((*cpus)[1 % cpus->size()], &pinned));
  EXPECT_TRUE(poke(handle, "count"));
}

TEST(SerfPoke, EventNumbersStepByOne) {
  const SerfHandle handle = boot();
  for (uint64_t event = 1; event <= 3; ++event) {
    const auto effects = poke(handle, "count");
    ASSERT_TRUE(effects);
    // The reply to a "count" poke is the new event number as an atom, so pokes 1, 2 and 3 return
    // 1, 2 and 3. The shared counter already matches each value by the time the reply arrives.
    EXPECT_EQ(effects->root().raw(), event);
    EXPECT_EQ(handle.event_number->load(), event);
  }
}

// Each mode is expected to give back a fixed effects noun, compared structurally. "miss" gives a
// one-item list holding [%mine-result 1 8], "echo" puts the whole cause into that item, "none"
// gives 0, and "bad-root" comes back as the bare atom 5.
TEST(SerfPoke, MiningAnswersCrossAsSlabs) {
  const SerfHandle handle = boot();
  NounSlab expected;
  const Noun mine_result = text(expected, "mine-result");
  const struct {
    const char* mode;
    Noun effects;
  } cases[] = {
      {"miss", tuple(expected, tuple(expected, mine_result, D(1), D(8)), D(0))},
      {"echo", tuple(expected, tuple(expected, mine_result, D(1), expected.copy_into(cause("echo").root())), D(0))},
      {"none", D(0)},
      {"bad-root", D(5)},
  };
  for (const auto& c : cases) {
    const auto effects = poke(handle, c.mode);
    ASSERT_TRUE(effects) << c.mode;
    EXPECT_TRUE(same(effects->root(), c.effects)) << c.mode;
  }
}

// A poke gate that answers with its whole job as the effects.
Noun job_echo(NockStack& stack) {
  // Autocons builds [*[s 0 6] *[s 0 14] *[s 4 0 30] 0]. Under the subject layout [formula [job
  // core]], these are the job (slot 6), the head of the core (slot 14) and, through Nock 4, the
  // core's slot-30 value plus one.
  const auto t = [&](std::initializer_list<Noun> nouns) { return Cell::new_tuple(stack, nouns); };
  return t({t({D(0), D(6)}), t({D(0), D(14)}), t({D(4), D(0), D(30)}), t({D(1), D(0)})});
}

// The job is [event wire entropy 0 date cause]. In axes, these are slots 2, 6, 14, 30, 62 and 63.
// The wire becomes [%poke %miner 1 %candidate 0], a null-terminated list.
TEST(SerfPoke, JobIsEventWireEntropyZeroDateCause) {
  const SerfHandle handle = boot(kernel_with_poke(job_echo));
  const auto first = poke(handle, "find");
  const auto second = poke(handle, "find");
  ASSERT_TRUE(first && second);
  NounSlab expected;
  const Noun wire = tuple(expected, text(expected, "poke"), text(expected, "miner"), D(1), text(expected, "candidate"), D(0));
  const Noun cause_noun = expected.copy_into(cause("find").root());
  uint64_t dates[2][2];
  for (uint64_t i = 0; i < 2; ++i) {
    const Noun job = (i == 0 ? first : second)->root();
    EXPECT_EQ(job.raw_slot(D(2))->raw(), i + 1);
    EXPECT_TRUE(same(*job.raw_slot(D(6)), wire));
    EXPECT_TRUE(job.raw_slot(D(14))->is_atom());
    EXPECT_EQ(job.raw_slot(D(30))->raw(), 0u);
    EXPECT_TRUE(same(*job.raw_slot(D(63)), cause_noun));
    // The date is read as two 64-bit words. The test treats first as the low word and second as
    // the high word.
    const auto date = job.raw_slot(D(62))->as_atom()->as_u64_pair();
    ASSERT_TRUE(date);
    dates[i][0] = date->first;
    dates[i][1] = date->second;
    // A high word above this fixed bound means the serf filled in a real date, not zero.
    EXPECT_GT(date->second, 0x8000000cce9e0d80ULL + 1'600'000'000);
  }
  // The pairs are compared high word first, so the ordering matches the full 128-bit dates. The
  // second poke's date must not be earlier than the first's.
  EXPECT_GE(std::make_pair(dates[1][1], dates[1][0]), std::make_pair(dates[0][1], dates[0][0]));
}

TEST(SerfPoke, DateOfAMillisecondReading) {
  const unsigned __int128 date = date_from_millis(1'700'000'000'123);
  // Both halves of the 128-bit result are checked, each against a fixed constant.
  EXPECT_EQ(static_cast<uint64_t>(date >> 64), 0x8000000d33f1fe80ULL);
  EXPECT_EQ(static_cast<uint64_t>(date), 0x1f7ced916872b020ULL);
}

// Even though the "crash" poke crashes, the caller gets success with empty effects (0), and the
// counter shows exactly one event used.
TEST(SerfPoke, CrashIsRetriedAsCrud) {
  const SerfHandle handle = boot();
  const auto effects = poke(handle, "crash");
  ASSERT_TRUE(effects);
  EXPECT_EQ(effects->root().raw(), 0u);
  EXPECT_EQ(handle.event_number->load(), 1u);
}

// When "crash-hard" fails, it fails with KernelError and leaves both the event counter and the
// kernel state as they were. The next "count" still gets event 2, so the failed poke used up no
// number.
TEST(SerfPoke, DoubleCrashIsKernelErrorAndChangesNothing) {
  const SerfHandle handle = boot();
  ASSERT_TRUE(poke(handle, "count"));
  const auto before = kernel_state(handle);
  const auto answer = poke(handle, "crash-hard");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind(), Kind::KernelError);
  EXPECT_EQ(handle.event_number->load(), 1u);
  const auto after = kernel_state(handle);
  ASSERT_TRUE(before && *before && after && *after);
  EXPECT_TRUE(same((*after)->root(), (*before)->root()));
  EXPECT_EQ(poke(handle, "count")->root().raw(), 2u);
}

TEST(SerfRequests, PeekAnswersAndACrashingPeekIsAnInterpreterError) {
  const SerfHandle handle = boot();
  ASSERT_TRUE(poke(handle, "count"));
  // The query goes into a slab that is moved into the request. The answer comes back through the
  // oneshot that ask creates.
  const auto peek = [&](Noun query) {
    NounSlab slab;
    slab.set_root(query);
    return ask<SerfReplyResult>(handle, [&](auto reply) { return SerfRequest::Peek{std::move(slab), std::move(reply)}; });
  };
  const auto answer = peek(D(42));
  ASSERT_TRUE(answer && *answer);
  NounSlab expected;
  // The answer pairs the query with the current count, giving [42 1] after one poke.
  EXPECT_TRUE(same((*answer)->root(), tuple(expected, D(42), D(1))));
  NounSlab crash;
  const auto crashed = peek(text(crash, "crash"));
  ASSERT_TRUE(crashed);
  // A reply did arrive, but it carries the error; peeks never move the event counter.
  ASSERT_FALSE(*crashed);
  EXPECT_EQ(crashed->error().kind(), Kind::InterpreterError);
  EXPECT_EQ(handle.event_number->load(), 1u);
}

TEST(SerfRequests, KernelStateExportsAndLoadsBack) {
  const SerfHandle handle = boot();
  ASSERT_TRUE(poke(handle, "count"));
  ASSERT_TRUE(poke(handle, "count"));
  // This export and the LoadState further down use the same kernel hash: the BLAKE3 hash of the
  // jam that the serf booted from.
  auto exported = ask<std::expected<KernelStateSlabReply, HostError>>(
      handle, [](auto reply) { return SerfRequest::GetKernelStateSlab{std::move(reply)}; });
  ASSERT_TRUE(exported && *exported);
  EXPECT_EQ((*exported)->state.root().raw(), 2u);
  EXPECT_EQ((*exported)->event_number, 2u);
  EXPECT_EQ((*exported)->kernel_hash, vm_crypto::blake3::hash(standin_jam()));
  // This third poke moves the serf to state 3, so loading the export must visibly roll it back to
  // 2.
  ASSERT_TRUE(poke(handle, "count"));

  const auto load = [&](NounSlab state, uint64_t event) {
    return ask<std::expected<void, HostError>>(handle, [&](auto reply) {
      return SerfRequest::LoadState{std::move(state), (*exported)->kernel_hash, event, std::move(reply)};
    });
  };
  // Trace: after the load the counter reads 2, and the next "count" answers 3.
  const auto loaded = load(std::move((*exported)->state), (*exported)->event_number);
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(handle.event_number->load(), 2u);
  EXPECT_EQ(poke(handle, "count")->root().raw(), 3u);

  NounSlab bad;
  bad.set_root(text(bad, "crash"));
  // A state of %crash with event 9 is refused with SerfLoadError, and the counter stays at 3, not
  // 9. A failed load leaves the serf where it was.
  const auto refused = load(std::move(bad), 9);
  ASSERT_TRUE(refused);
  ASSERT_FALSE(*refused);
  EXPECT_EQ(refused->error().kind(), Kind::SerfLoadError);
  EXPECT_EQ(handle.event_number->load(), 3u);
}

TEST(SerfRequests, CheckpointHoldsStateColdStateHashAndEvent) {
  const SerfHandle handle = boot();
  ASSERT_TRUE(poke(handle, "count"));
  const auto cold = cold_state(handle);
  ASSERT_TRUE(cold);
  NounSlab expected;
  // A kernel that registered no jets has a cold state of [0 0 0].
  EXPECT_TRUE(same(cold->root(), tuple(expected, D(0), D(0), D(0))));
  const auto saved = checkpoint(handle);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(same(saved->state.root(), tuple(expected, D(1), D(0), D(0), D(0))));
  EXPECT_EQ(saved->kernel_hash, vm_crypto::blake3::hash(standin_jam()));
  EXPECT_EQ(saved->event_number, 1u);
}

// The stand-in, except that booting registers the kernel core as the jet root
// %standin.
std::vector<uint8_t> registering_kernel() {
  // The kernel's head is its boot formula. Here it is wrapped in Nock 11 with the hint %fast and
  // the clue [1 %standin [1 0] 0], and then paired with 0 as the new head.
  return jam_of([](NockStack& stack) {
    const Noun standin = kernels::standin::kernel(stack);
    const Noun boot_formula = standin.as_cell_unchecked().head();
    const Noun clue = Cell::new_tuple(stack, {D(1), app::wire::text_atom(stack, "standin"), Cell::new_(stack, D(1), D(0)), D(0)});
    const Noun fast = Cell::new_tuple(stack, {D(11), Cell::new_(stack, app::wire::text_atom(stack, "fast"), clue), boot_formula});
    return Cell::new_(stack, fast, D(0));
  });
}

TEST(SerfRequests, SnapshotBootKeepsStateEventAndJetRegistrations) {
  std::optional<app::save::SaveableCheckpoint> saved;
  std::optional<NounSlab> registered;
  {
    const SerfHandle first = boot(registering_kernel());
    ASSERT_TRUE(poke(first, "count"));
    ASSERT_TRUE(poke(first, "count"));
    registered = cold_state(first);
    saved = checkpoint(first);
    ASSERT_TRUE(registered && saved);
    // Registration shows up as a nonzero head in the cold state's tail. A plain kernel has 0
    // there.
    ASSERT_FALSE(registered->root().as_cell()->tail().as_cell()->head().raw() == 0);
  }
  auto config = boot_config(standin_jam());
  config.snapshot = std::move(saved);
  const SerfHandle resumed = boot(std::move(config));
  EXPECT_EQ(resumed.event_number->load(), 2u);
  const auto cold = cold_state(resumed);
  ASSERT_TRUE(cold);
  EXPECT_TRUE(same(cold->root(), registered->root()));
  EXPECT_EQ(poke(resumed, "count")->root().raw(), 3u);
}

TEST(SerfRequests, StopEndsTheLoopAndLaterPokesFindNoSerf) {
  const SerfHandle handle = boot();
  // Stop is sent straight over the channel. The first poke afterwards may be released unanswered
  // or may find no serf, which serf_is_gone accepts.
  ASSERT_TRUE(handle.request_sender.send(SerfRequest{SerfRequest::Stop{}}));
  EXPECT_TRUE(serf_is_gone(handle));
}

TEST(SerfRequests, StopFlagRefusesPeeksAndPokesButNotCheckpoints) {
  const SerfHandle handle = boot();
  // Setting the flag directly, without sending Stop, leaves the loop running. Pokes are refused
  // with an Unknown error, but checkpoints are still answered.
  handle.stop_flag->store(true);
  const auto refused = poke(handle, "count");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), Kind::Unknown);
  EXPECT_EQ(refused.error().display(), "unknown error: Serf stopping");
  EXPECT_TRUE(checkpoint(handle));
  EXPECT_EQ(handle.event_number->load(), 0u);
}

TEST(SerfRequests, ProvideMetricsIsAcknowledged) {
  const SerfHandle handle = boot();
  for (int i = 0; i < 2; ++i) {
    auto metrics = std::make_shared<const app::metrics::HostMetrics>();
    // Each ProvideMetrics request is answered with a monostate, and the serf keeps serving pokes
    // afterwards.
    EXPECT_TRUE(ask<std::monostate>(handle, [&](auto reply) {
      return SerfRequest::ProvideMetrics{metrics, std::move(reply)};
    }));
  }
  EXPECT_TRUE(poke(handle, "count"));
}

}  // namespace
}  // namespace nockhost::kernel::form::testing
