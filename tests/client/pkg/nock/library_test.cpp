// The binding against the engine library itself, for the calls the library
// offers without a kernel: targets and random nonces.
#include <gtest/gtest.h>

#include "client/fake_engine.h"
#include "pkg/nock/api/nock_miner.h"
#include "utils/base64.h"

namespace client::pkg::nock::api {
namespace {

// The fake's miner functions with the library's target, nonce and release calls.
Engine LibraryEngine() {
  Engine engine = test_support::FakeEngineTable();
  engine.target_to_bytes_ffi = ::target_to_bytes_ffi;
  engine.random_nonce_string_ffi = ::random_nonce_string_ffi;
  engine.free_mining_result = ::free_mining_result;
  engine.free_target_bytes_result = ::free_target_bytes_result;
  engine.free_random_nonce_result = ::free_random_nonce_result;
  return engine;
}

TEST(EngineLibraryTest, TargetBytesRoundTripThroughTheLibrary) {
  const Engine engine = LibraryEngine();
  std::vector<std::uint8_t> bytes(32);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xf0 - i);
  std::string text(2 * bytes.size() + 8, '\0');
  const std::int32_t length = ::bytes_to_target_ffi(bytes.data(), bytes.size(), text.data());
  ASSERT_GT(length, 0);
  text.resize(static_cast<std::size_t>(length));
  EXPECT_EQ(TargetToBytes(text, engine).value(), bytes);  // eight limbs: 32 bytes
  EXPECT_EQ(TargetToBytes("not noun text", engine).error(), "failed to convert target to bytes");
}

TEST(EngineLibraryTest, RandomNoncesAreFreshNounTexts) {
  const Engine engine = LibraryEngine();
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
