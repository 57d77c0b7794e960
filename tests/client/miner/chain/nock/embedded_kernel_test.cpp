/*
 * KernelText renders a kernel description as one line. A default description gives the fixed text
 * for the test kernel. A built-in one gives its size in bytes, with no separators, and its SHA-256
 * digest.
 */
#include "miner/chain/nock/embedded_kernel.h"

#include <gtest/gtest.h>

namespace client::miner::chain::nock {
namespace {

TEST(EmbeddedKernelTest, TheTextSaysStandInOrGivesTheJamsSizeAndHash) {
  EXPECT_EQ(KernelText({}), "stand-in (test answers, no real proofs)");
  const std::string sha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  EXPECT_EQ(KernelText({.standIn = false, .size = 18'319'824, .sha256 = sha256}),
            "built in, 18319824 bytes, sha256 " + sha256);
}

}  // namespace
}  // namespace client::miner::chain::nock
