/*
 * Checks the VM's SHA entry points against FIPS 180-4 digests and against OpenSSL. The SHA-256 and
 * SHA-512 results are compared directly. ac_sha1 works in reversed byte order, so its input and
 * its digest are both reversed before comparing. The salted ac_shas is compared with OpenSSL
 * hashing a salt-folded digest that the test builds itself.
 */
#include "vm_crypto/sha.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/vm_crypto/hex.h"

namespace vm_crypto::sha {
namespace {

using test_hex::of;
using test_hex::text;

// One message with its expected digests as hex. The SHA-1 answer is in standard byte order and is
// compared after reversing ac_sha1's digest.
struct KnownAnswer {
  std::string message;
  const char* sha1;
  const char* sha256;
  const char* sha512;
};

// FIPS 180-4 examples.
const KnownAnswer kFips[] = {
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
     "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
    {std::string(1'000'000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
     "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
};

// The digest is taken by value, so reversing it leaves the caller's copy untouched. For a 20-byte
// digest, the first byte of the resulting text comes from input byte 19.
template <typename Digest>
std::string reversed_text(Digest digest) {
  std::ranges::reverse(digest);
  return text(digest);
}

TEST(Sha, DigestsMatchFipsExamples) {
  for (const auto& answer : kFips) {
    // Only the first 8 characters go into the trace, which keeps the million-byte message out of
    // failure output.
    SCOPED_TRACE(answer.message.substr(0, 8));
    EXPECT_EQ(text(ac_shay(of(answer.message)).value()), answer.sha256);
    EXPECT_EQ(text(ac_shal(of(answer.message)).value()), answer.sha512);
    // The big-endian convention hashes the message back to front and returns
    // the digest back to front.
    std::string reversed = answer.message;
    std::ranges::reverse(reversed);
    EXPECT_EQ(reversed_text(ac_sha1(of(reversed)).value()), answer.sha1);
  }
}

TEST(Sha, Sha1ReversesMessagesLongerThanItsBuffer) {
  // The sizes sit just below, at and above 512 and well past it, so messages that fill and overrun
  // the buffer named in the test are both covered.
  for (const size_t size : {511, 512, 513, 1024, 5000}) {
    std::vector<uint8_t> message(size);
    // Because 7 is odd, i * 7 alone would repeat every 256 bytes; the i / 251 term shifts the
    // pattern every 251 bytes so the data does not simply repeat.
    for (size_t i = 0; i < size; ++i) message[i] = static_cast<uint8_t>(i * 7 + i / 251);
    std::vector<uint8_t> reversed(message.rbegin(), message.rend());
    std::array<uint8_t, 20> expected;
    // OpenSSL hashes the reversed message in standard order. ac_sha1 of the unreversed message
    // must give that same digest back to front.
    SHA1(reversed.data(), reversed.size(), expected.data());
    EXPECT_EQ(reversed_text(ac_sha1(message).value()), text(expected)) << size;
  }
}

TEST(Sha, SaltedHashFoldsTheShorterOfSaltAndDigest) {
  const std::string message = "salted message";
  std::array<uint8_t, 32> inner;
  // The inner digest does not depend on the salt, so it is computed once for every salt size.
  SHA256(of(message).data(), message.size(), inner.data());
  // Sizes 31, 32 and 33 straddle the 32-byte digest length. Size 0 leaves the digest unchanged.
  for (const size_t salt_size : {0, 1, 31, 32, 33, 100}) {
    std::vector<uint8_t> salt(salt_size);
    for (size_t i = 0; i < salt_size; ++i) salt[i] = static_cast<uint8_t>(0xa5 ^ i);
    // A short salt is xored into the digest; a long one takes the digest into
    // its first 32 bytes and keeps its own length.
    std::vector<uint8_t> folded =
        salt_size > 32 ? salt : std::vector<uint8_t>(inner.begin(), inner.end());
    // With a 1-byte salt, only folded[0] changes, becoming salt[0] ^ inner[0]. With 100 bytes, the
    // first 32 bytes are salt xored with the digest, and bytes 32 to 99 stay as salt.
    for (size_t i = 0; i < std::min<size_t>(salt_size, 32); ++i) folded[i] = salt[i] ^ inner[i];
    std::array<uint8_t, 32> expected;
    SHA256(folded.data(), folded.size(), expected.data());
    // The copy lets the next check show that ac_shas left its salt argument as it was.
    const std::vector<uint8_t> salt_before = salt;
    EXPECT_EQ(text(ac_shas(of(message), salt).value()), text(expected)) << salt_size;
    EXPECT_EQ(salt, salt_before) << "the caller's salt is left as it was";
  }
}

}  // namespace
}  // namespace vm_crypto::sha
