// The binding against the engine library itself, with the stand-in kernel it
// embeds: miners, mining steps and cancellation, targets and random nonces.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "jobs.h"
#include "pkg/nock/api/nock_miner.h"
#include "program/linked_engine.h"
#include "utils/base64.h"

namespace client::pkg::nock::api {
namespace {

// Noun texts (Base64 of jam bytes) of the stand-in kernel's inputs. The
// version atom picks the kernel's answer: %find answers a proof for every
// nonce, %miss no proof and the nonce plus one, %none no effects, %spin
// counts to pow_len before it answers as %miss and sees a cancel at each step;
// %crash-hard crashes, and %end answers what no event can be made of, which
// ends the miner's serf thread.
using test_pool::kEndMode;
using test_pool::kFindMode;
using test_pool::kMissMode;
constexpr std::string_view kNone = "wHd7cysD";
constexpr std::string_view kSpin = "wJ+DS3MD";
constexpr std::string_view kCrashHard = "AJ8xubA5tBa0MDky";
constexpr std::string_view kOne = "DA==";    // 1
constexpr std::string_view kSeven = "+A==";  // 7
constexpr std::string_view kEight = "EAQ=";  // 8

std::string Task(std::string_view version, std::uint64_t powLen = 64) {
  return R"({"block_header":")" + std::string(kOne) + R"(","job_id":1,"pow_len":)" + std::to_string(powLen) +
         R"(,"target":")" + std::string(kSeven) + R"(","version":")" + std::string(version) + R"("})";
}

std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Bytes JamOf(std::string_view text) { return utils::Base64Decode(text).value(); }

// The library's miners take their NockStack size from NOCK_MEM_RATIO: 1% of
// the default serves the stand-in kernel.
class EngineLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("NOCK_MEM_RATIO", "1", 1); }
  void TearDown() override { unsetenv("NOCK_MEM_RATIO"); }

  const Engine& engine = program::LinkedEngine();
};

TEST_F(EngineLibraryTest, CreationFailsWithoutRoomForAStack) {
  setenv("NOCK_MEM_RATIO", "0", 1);
  EXPECT_EQ(NewNockMiner(-1, engine).error(), "failed to create nock miner");
}

TEST_F(EngineLibraryTest, MiningOnceCopiesTheKernelsAnswer) {
  auto miner = NewNockMiner(-1, engine);
  ASSERT_TRUE(miner) << miner.error();
  const struct {
    std::string_view version, nonce;
    bool proof;
    std::optional<std::string_view> next;  // none: any non-empty nonce
  } cases[] = {
      {kFindMode, kSeven, true, kSeven},  // the winning nonce comes back with the proof
      {kMissMode, kSeven, false, kEight},
      {kNone, kSeven, false, ""},
      {kMissMode, "", false, std::nullopt},  // no nonce: the engine draws one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " from '" + std::string(c.nonce) + "'");
    const auto output = miner->MiningOnce(BytesOf(Task(c.version)), BytesOf(c.nonce));
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(!output->result.empty(), c.proof);
    if (c.next) {
      EXPECT_EQ(output->nextNonce, JamOf(*c.next));
    } else {
      EXPECT_FALSE(output->nextNonce.empty());
    }
  }
  EXPECT_EQ(miner->MiningOnce(BytesOf("{}"), BytesOf(kSeven)).error(),
            "mining once operation failed: payload not acceptable (status -2)");
  miner->Close();
  miner->Close();
  EXPECT_EQ(miner->MiningOnce(BytesOf(Task(kFindMode)), BytesOf(kSeven)).error(), "miner is closed");
}

// Every failed step answers the same; the miner tells whether its serf has
// ended, from the call that ended it on.
TEST_F(EngineLibraryTest, AMinerTellsWhetherItsSerfHasEnded) {
  auto miner = NewNockMiner(-1, engine);
  ASSERT_TRUE(miner) << miner.error();
  EXPECT_EQ(miner->SerfHasEnded(), false);
  const struct {
    std::string_view version;
    bool ended;
  } steps[] = {{kCrashHard, false}, {kEndMode, true}, {kFindMode, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.version);
    EXPECT_EQ(miner->MiningOnce(BytesOf(Task(step.version)), BytesOf(kSeven)).error(),
              "mining once operation failed: the step failed (status -4)");
    EXPECT_EQ(miner->SerfHasEnded(), step.ended);
  }
}

TEST_F(EngineLibraryTest, CancelSucceedsOnlyWhileAnAttemptRuns) {
  auto miner = NewNockMiner(-1, engine);
  ASSERT_TRUE(miner) << miner.error();
  const std::string idle = "failed to cancel mining operation: error code 0";
  EXPECT_EQ(miner->Cancel().error(), idle);

  // Cancels polled while an attempt of 2^40 counts runs on another thread:
  // until the kernel runs it, a cancel finds nothing running, fails with code
  // 0 and is forgotten. The attempt still ends by itself within milliseconds,
  // when the kernel's small stack runs out; a busy machine can miss that, so
  // an attempt that ended uncancelled is followed by a fresh one.
  for (bool cancelled = false; !cancelled;) {
    std::atomic<bool> ended = false;
    std::expected<MiningOutput, Error> attempt = std::unexpected<Error>("not run");
    std::thread running([&] {
      attempt = miner->MiningOnce(BytesOf(Task(kSpin, std::uint64_t{1} << 40)), BytesOf(kSeven));
      ended = true;
    });
    while (!cancelled && !ended) {
      const auto cancel = miner->Cancel();
      cancelled = cancel.has_value();
      if (!cancelled) {
        EXPECT_EQ(cancel.error(), idle);
      }
    }
    running.join();
    // Interrupted or out of stack, the attempt ends as a step without effects.
    ASSERT_TRUE(attempt) << attempt.error();
    EXPECT_TRUE(attempt->result.empty());
    EXPECT_TRUE(attempt->nextNonce.empty());
  }

  EXPECT_EQ(miner->Cancel().error(), idle);
  const auto after = miner->MiningOnce(BytesOf(Task(kMissMode)), BytesOf(kSeven));
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->nextNonce, JamOf(kEight));
}

TEST_F(EngineLibraryTest, TargetBytesRoundTripThroughTheLibrary) {
  std::vector<std::uint8_t> bytes(32);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xf0 - i);
  std::string text(2 * bytes.size() + 8, '\0');
  const std::int32_t length = ::bytes_to_target_ffi(bytes.data(), bytes.size(), text.data());
  ASSERT_GT(length, 0);
  text.resize(static_cast<std::size_t>(length));
  EXPECT_EQ(TargetToBytes(text, engine).value(), bytes);  // eight limbs: 32 bytes
  Bytes standIn(32, 0xff);
  std::fill_n(standIn.begin(), 5, 0);
  EXPECT_EQ(TargetToBytes(test_pool::kStandInTarget, engine).value(), standIn);
  EXPECT_EQ(TargetToBytes("not noun text", engine).error(),
            "failed to convert target to bytes: not a target's text (status -3)");
}

TEST_F(EngineLibraryTest, RandomNoncesAreFreshNounTexts) {
  const auto first = RandomNonce(engine);
  const auto second = RandomNonce(engine);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_LE(first->size(), 68u);
  const auto jam = utils::Base64Decode(*first);
  ASSERT_TRUE(jam);
  EXPECT_FALSE(jam->empty());
}

}  // namespace
}  // namespace client::pkg::nock::api
