/*
 * Tests the NockMiner binding over the engine table from FakeEngineTable, whose behaviour each
 * test sets through the Fake() callbacks. The fixture resets that state before each test.
 * Afterwards it checks that every buffer handed out was released once, with its matching release
 * function. The tests check that outputs are copied and statuses become texts, that an empty nonce
 * is passed as null and texts as terminated copies, and that a closed or moved-from miner never
 * calls the engine.
 */
#include <gtest/gtest.h>

#include "client/fake_engine.h"
#include "pkg/nock/api/nock_miner.h"

namespace client::pkg::nock::api {
namespace {

using test_support::Bytes;
using test_support::Fake;

class EngineBindingTest : public ::testing::Test {
 protected:
  void SetUp() override { Fake().Reset(); }
  void TearDown() override {
    // Every buffer handed out went back once, with its own release function.
    EXPECT_TRUE(Fake().outstanding.empty());
    EXPECT_TRUE(Fake().releaseFaults.empty()) << Fake().releaseFaults.front();
  }

  // value() throws if creation fails, so only tests that expect success use Open; -1 is the
  // default core.
  NockMiner Open(std::int32_t core = -1) { return std::move(NewNockMiner(core, engine).value()); }

  const Engine& engine = test_support::FakeEngineTable();
};

// The nonce bytes that the step receives as the text "AQ==".
const Bytes kNonce = {'A', 'Q', '=', '='};

TEST_F(EngineBindingTest, MiningOnceCopiesBothOutputsAndReleasesEach) {
  // The task and the nonce reach the engine as text; the two outputs filled here are what
  // MiningOnce must copy back.
  Fake().step = [](::NockMiner*, const std::string& task, const std::string& nonce, Bytes& poke, Bytes& next) {
    EXPECT_EQ(task, "{}");
    EXPECT_EQ(nonce, "AQ==");
    poke = {1, 2, 3};
    next = {4, 5};
    return 0;
  };
  const NockMiner miner = Open();
  const auto output = miner.MiningOnce(Bytes{'{', '}'}, kNonce);
  ASSERT_TRUE(output);
  EXPECT_EQ(output->result, (Bytes{1, 2, 3}));
  EXPECT_EQ(output->nextNonce, (Bytes{4, 5}));
}

TEST_F(EngineBindingTest, MiningOnceOutcomes) {
  struct Case {
    const char* name;
    std::int32_t status;
    Bytes poke, next;
  };
  // Status 0 with an empty proof is a success: either with a next nonce, or with no output at all.
  const Case cases[] = {
      {"no block found", 0, {}, {7}},
      {"no effect at all", 0, {}, {}},
  };
  const NockMiner miner = Open();
  for (const Case& c : cases) {
    Fake().step = [&](::NockMiner*, const std::string&, const std::string&, Bytes& poke, Bytes& next) {
      poke = c.poke;
      next = c.next;
      return c.status;
    };
    // The empty nonce here is what the final check records as a null pointer.
    const auto output = miner.MiningOnce(Bytes{'{', '}'}, {});
    ASSERT_TRUE(output) << c.name;
    EXPECT_EQ(output->result, c.poke) << c.name;
    EXPECT_EQ(output->nextNonce, c.next) << c.name;
  }
  // An empty nonce goes in as a null pointer.
  EXPECT_EQ(Fake().lastNoncePointers, std::vector<const void*>{nullptr});
}

// A failed status comes back with what the library's header says it means.
TEST_F(EngineBindingTest, FailedStatusesNameTheirMeaning) {
  const NockMiner miner = Open();
  // Each known negative status has its own meaning; any other, such as -7, gets a generic text.
  const std::pair<std::int32_t, std::string> cases[] = {
      {-1, "mining once operation failed: a required pointer is null (status -1)"},
      {-2, "mining once operation failed: payload not acceptable (status -2)"},
      {-3, "mining once operation failed: allocation failed (status -3)"},
      {-4, "mining once operation failed: the step failed (status -4)"},
      {-7, "mining once operation failed: an undocumented status (status -7)"},
  };
  for (const auto& [status, text] : cases) {
    Fake().step = [status](::NockMiner*, const std::string&, const std::string&, Bytes&, Bytes&) { return status; };
    EXPECT_EQ(miner.MiningOnce(Bytes{'{', '}'}, kNonce).error(), text);
  }
  // The other entry points use their own message prefixes, and their meanings can differ from the
  // step's: -3 and -2 here.
  Fake().targetToBytes = [](const std::string&, Bytes&) { return -3; };
  EXPECT_EQ(TargetToBytes("x", engine).error(), "failed to convert target to bytes: not a target's text (status -3)");
  Fake().randomNonce = [](std::string&) { return -2; };
  EXPECT_EQ(RandomNonce(engine).error(), "failed to generate random nonce: allocation failed (status -2)");
  // When the serf reports that it has ended, Mining fails with the -4 text.
  Fake().serfEnded = [](::NockMiner*) { return true; };
  EXPECT_EQ(miner.Mining(Bytes{9}).error(), "mining operation failed: the serf thread has ended (status -4)");
}

TEST_F(EngineBindingTest, FailureTexts) {
  const NockMiner miner = Open();
  Fake().cancel = [](::NockMiner*) { return 0; };
  // For Cancel, 0 means failure and 1 success, and the code is quoted in the error.
  EXPECT_EQ(miner.Cancel().error(), "failed to cancel mining operation: error code 0");
  Fake().cancel = [](::NockMiner*) { return 1; };
  EXPECT_TRUE(miner.Cancel());
  // With this test engine, empty inputs make MiningOnceBytes fail with -4; core 9 is refused with
  // -2, and core 3 is accepted.
  EXPECT_EQ(miner.MiningOnceBytes({}, {}, {}, {}, 0).error(), "mining once bytes operation failed: -4");
  EXPECT_EQ(miner.SetCpuAffinity(9).error(), "failed to set CPU affinity to core 9: error code -2");
  EXPECT_TRUE(miner.SetCpuAffinity(3));

  // Makes the engine refuse creation for any core.
  Fake().refuseCreate = [](std::int32_t) { return true; };
  EXPECT_EQ(NewNockMiner(0, engine).error(), "failed to create nock miner");
}

TEST_F(EngineBindingTest, TextsGoInAsTerminatedCopies) {
  Fake().targetToBytes = [](const std::string& target, Bytes& out) {
    EXPECT_EQ(target, "target");
    out.assign(32, 0xab);
    return 0;
  };
  EXPECT_EQ(TargetToBytes("target", engine).value(), Bytes(32, 0xab));
  // Records whether each text went to the engine with a terminating null.
  EXPECT_EQ(Fake().lastTextTerminated, std::vector<bool>{true});

  const NockMiner miner = Open();
  // The empty nonce goes in as a null pointer.
  EXPECT_EQ(miner.MiningAll("{}", "").value(), "{\"nonce\":\"\"}");
  EXPECT_EQ(Fake().lastNoncePointers, std::vector<const void*>{nullptr});
  EXPECT_EQ(miner.MiningAll("{}", "AQ==").value(), "{\"nonce\":\"AQ==\"}");
  EXPECT_EQ(Fake().lastTextTerminated, (std::vector<bool>{true, true}));

  EXPECT_EQ(RandomNonce(engine).value(), "AQ==");
  EXPECT_EQ(miner.Mining(Bytes{9, 8}).value(), (Bytes{9, 8}));
  // With this test engine, the result echoes the final argument, and the next nonce is the nonce
  // passed in.
  const auto bytes = miner.MiningOnceBytes({}, {}, {}, Bytes{5}, 3);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->result, Bytes{3});
  EXPECT_EQ(bytes->nextNonce, Bytes{5});
}

TEST_F(EngineBindingTest, ClosedMinerCallsNothingAndClosesOnce) {
  NockMiner miner = Open(4);
  EXPECT_EQ(Fake().createdCores, std::vector<std::int32_t>{4});
  // Moving leaves miner closed and gives moved the engine handle.
  NockMiner moved = std::move(miner);
  moved.Close();
  // A second Close does nothing; the engine frees the miner only once.
  moved.Close();
  EXPECT_EQ(Fake().freedMiners, 1);

  Fake().step = [](::NockMiner*, const std::string&, const std::string&, Bytes&, Bytes&) {
    ADD_FAILURE() << "engine called on a closed miner";
    return 0;
  };
  Fake().cancel = [](::NockMiner*) {
    ADD_FAILURE() << "engine called on a closed miner";
    return 1;
  };
  // Both the moved-from miner and the closed one answer "miner is closed" to every call without
  // reaching the engine, and nothing more is freed.
  for (const NockMiner* m : {&miner, &moved}) {
    EXPECT_EQ(m->MiningOnce({}, {}).error(), "miner is closed");
    EXPECT_EQ(m->Cancel().error(), "miner is closed");
    EXPECT_EQ(m->Mining({}).error(), "miner is closed");
    EXPECT_EQ(m->SerfHasEnded().error(), "miner is closed");
    EXPECT_EQ(m->MiningAll("", "").error(), "miner is closed");
    EXPECT_EQ(m->MiningOnceBytes({}, {}, {}, {}, 1).error(), "miner is closed");
    EXPECT_EQ(m->SetCpuAffinity(0).error(), "miner is closed");
  }
  EXPECT_EQ(Fake().freedMiners, 1);
}

}  // namespace
}  // namespace client::pkg::nock::api
