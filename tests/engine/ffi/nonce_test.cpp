/*
 * Checks the random nonce functions of the C interface. Each text they return must be the base64
 * of a jammed noun of five atoms, each below kFieldPrime and direct exactly when it fits a direct
 * atom. It must be no longer than kMaxTextLength and differ from call to call and from thread to
 * thread. Null output pointers must give -1 with nothing written.
 */
#include "ffi/nonce.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/ffi/c_interface.h"
#include "engine/ffi/noun_builder.h"
#include "ffi/slab.h"

namespace ffi::testing {
namespace {

// Copies the returned text and frees it with free_random_nonce_result, so callers keep a
// std::string after the C buffer is gone.
std::string random_text() {
  char* text = nullptr;
  uint64_t length = 0;
  EXPECT_EQ(random_nonce_string_ffi(&text, &length), 0);
  std::string copy(text, length);
  free_random_nonce_result(text);
  return copy;
}

// The five elements of a nonce text, head first.
std::vector<Noun> elements(const NounSlab& slab) {
  std::vector<Noun> out;
  Noun rest = slab.root();
  // Takes four heads, then the last tail as the fifth element, so a noun that is not four cells
  // deep fails the check.
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(rest.is_cell());
    out.push_back(rest.as_cell_unchecked().head());
    rest = rest.as_cell_unchecked().tail();
  }
  out.push_back(rest);
  return out;
}

TEST(RandomNonce, FiveBeltsInNormalFormWithinSixtyEightCharacters) {
  for (int round = 0; round < 200; ++round) {
    const std::string text = random_text();
    EXPECT_LE(text.size(), nonce::kMaxTextLength);
    const auto slab = slab::slab_from_base64(text);
    ASSERT_TRUE(slab);
    for (const Noun element : elements(*slab)) {
      ASSERT_TRUE(element.is_atom());
      const uint64_t value = *element.as_atom_unchecked().as_u64();
      EXPECT_LT(value, nonce::kFieldPrime);
      EXPECT_EQ(element.is_direct(), value <= vm::noun::DIRECT_MAX);
    }
  }
}

TEST(RandomNonce, LongestNonceTextIsSixtyEightCharacters) {
  // Five distinct values of 64 bits: a repeated atom would jam as a shorter backreference.
  uint64_t next = nonce::kFieldPrime;
  // Each call gives one less, from kFieldPrime - 1 downward, so all five are distinct and are the
  // largest values a nonce can hold.
  const NounSlab slab = nonce::build_nonce([&] { return --next; });
  EXPECT_EQ(slab::slab_to_base64(slab).size(), nonce::kMaxTextLength);
}

TEST(RandomNonce, DifferAcrossCallsAndThreads) {
  std::string other_thread;
  std::thread([&] { other_thread = random_text(); }).join();
  const std::string first = random_text();
  EXPECT_NE(first, random_text());
  EXPECT_NE(first, other_thread);
}

TEST(RandomNonce, IntoCallersBuffer) {
  // The buffer is exactly kMaxTextLength bytes, with no room for a terminator, because the text is
  // read back by the returned length.
  char out[nonce::kMaxTextLength] = {};
  uint64_t length = 0;
  ASSERT_EQ(random_nonce_ffi(out, &length), 0);
  EXPECT_TRUE(slab::slab_from_base64(std::string_view(out, length)));
}

TEST(RandomNonce, MissingPointersGiveMinusOneAndWriteNothing) {
  char out[4] = {};
  uint64_t length = 99;
  char* text = nullptr;
  EXPECT_EQ(random_nonce_ffi(nullptr, &length), -1);
  EXPECT_EQ(random_nonce_ffi(out, nullptr), -1);
  EXPECT_EQ(random_nonce_string_ffi(nullptr, &length), -1);
  EXPECT_EQ(random_nonce_string_ffi(&text, nullptr), -1);
  EXPECT_EQ(length, 99u);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(out[0], '\0');
}

}  // namespace
}  // namespace ffi::testing
