/*
 * Tests Ed25519 key derivation, signing and verification against the RFC 8032 vectors, X25519
 * against RFC 7748, and `ac_ed_shar`. The shared secret must be symmetric and must equal X25519 of
 * one seed's clamped scalar with the other key's Montgomery form. Bad inputs to verify come back
 * as a false value, while a non-point key in `ac_ed_shar` comes back as an error.
 */
#include "vm_crypto/ed25519.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "engine/vm_crypto/hex.h"
#include "engine/vm_crypto/rfc8032.h"

namespace vm_crypto::ed25519 {
namespace {

using test_hex::text;

using test_vectors::kRfc8032;

// For each vector, the seed must yield the listed public key and signature, and verify must accept
// them.
TEST(Ed25519, KeySignAndVerifyMatchRfc8032) {
  for (const auto& rfc : kRfc8032) {
    SCOPED_TRACE(rfc.public_key);
    const auto seed = test_hex::array<32>(rfc.seed);
    const auto message = test_hex::bytes(rfc.message);
    EXPECT_EQ(text(ac_ed_puck(seed).value()), rfc.public_key);
    EXPECT_EQ(text(ac_ed_sign(message, seed).value()), rfc.signature);
    const auto key = test_hex::array<32>(rfc.public_key);
    const auto signature = test_hex::array<64>(rfc.signature);
    EXPECT_TRUE(ac_ed_veri(message, key, signature).value());
  }
}

// Flipping one bit in the message, in byte 0 or byte 40 of the signature, or in the key, each
// makes verify return false rather than an error.
TEST(Ed25519, VerifyRejectsAlteredInputsAndNonPointKeys) {
  const auto& rfc = kRfc8032[2];
  const auto message = test_hex::bytes(rfc.message);
  const auto key = test_hex::array<32>(rfc.public_key);
  const auto signature = test_hex::array<64>(rfc.signature);

  auto other_message = message;
  other_message[0] ^= 1;
  EXPECT_FALSE(ac_ed_veri(other_message, key, signature).value());
  for (const size_t at : {0, 40}) {  // a bit of R, a bit of S
    auto other_signature = signature;
    other_signature[at] ^= 1;
    EXPECT_FALSE(ac_ed_veri(message, key, other_signature).value()) << at;
  }
  auto other_key = key;
  other_key[1] ^= 1;
  EXPECT_FALSE(ac_ed_veri(message, other_key, signature).value());
  // y = 2 is on no point of the curve: not valid, and not an error either.
  const auto not_a_point = test_hex::array<32>("02");
  EXPECT_FALSE(ac_ed_veri(message, not_a_point, signature).value());
}

// RFC 7748 section 6.1.
TEST(Ed25519, X25519MatchesRfc7748) {
  const auto alice =
      test_hex::array<32>("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  const auto bob =
      test_hex::array<32>("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
  const auto alice_public = "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a";
  const auto bob_public = "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f";
  const auto shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
  // u = 9 is the X25519 base point, so these two calls derive the public keys.
  const auto nine = test_hex::array<32>("09");
  EXPECT_EQ(text(x25519(alice, nine).value()), alice_public);
  EXPECT_EQ(text(x25519(bob, nine).value()), bob_public);
  EXPECT_EQ(text(x25519(alice, test_hex::array<32>(bob_public)).value()), shared);
  EXPECT_EQ(text(x25519(bob, test_hex::array<32>(alice_public)).value()), shared);
}

TEST(Ed25519, X25519OfSmallOrderPointIsZero) {
  const auto alice =
      test_hex::array<32>("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  for (const char* u : {"00", "01"}) {
    // For u = 0 and u = 1 the result is an all-zero secret returned as a value, not as an error.
    EXPECT_EQ(x25519(alice, test_hex::array<32>(u)).value(), SharedSecret{}) << u;
  }
}

// The X25519 scalar of a seed, restated from RFC 8032 and RFC 7748.
std::array<uint8_t, 32> clamped_scalar(std::span<const uint8_t, 32> seed) {
  // Takes the first 32 bytes of the seed's SHA-512. It then clears the low 3 bits (making the
  // scalar a multiple of 8), clears bit 255 and sets bit 254.
  std::array<uint8_t, 64> expanded;
  SHA512(seed.data(), seed.size(), expanded.data());
  std::array<uint8_t, 32> scalar;
  std::copy_n(expanded.begin(), 32, scalar.begin());
  scalar[0] &= 0xf8;
  scalar[31] = static_cast<uint8_t>((scalar[31] & 0x7f) | 0x40);
  return scalar;
}

TEST(Ed25519, SharedSecretIsX25519OfBothSeeds) {
  const auto nine = test_hex::array<32>("09");
  // Each vector is paired with the next, and the last wraps around to the first.
  for (size_t i = 0; i < std::size(kRfc8032); ++i) {
    const auto& x = kRfc8032[i];
    const auto& y = kRfc8032[(i + 1) % std::size(kRfc8032)];
    const auto x_seed = test_hex::array<32>(x.seed);
    const auto y_seed = test_hex::array<32>(y.seed);
    const auto x_then_y = ac_ed_shar(test_hex::array<32>(x.public_key), y_seed).value();
    const auto y_then_x = ac_ed_shar(test_hex::array<32>(y.public_key), x_seed).value();
    EXPECT_EQ(x_then_y, y_then_x);
    // The Edwards key of x maps to the Montgomery key of x's scalar.
    const auto x_montgomery = x25519(clamped_scalar(x_seed), nine).value();
    EXPECT_EQ(x_then_y, x25519(clamped_scalar(y_seed), x_montgomery).value());
  }
}

// y = 2 is refused as `InvalidPublicKey`. Verify, by contrast, only returns false for the same
// key.
TEST(Ed25519, SharedSecretOfNonPointKeyIsAnError) {
  const auto seed = test_hex::array<32>(kRfc8032[0].seed);
  EXPECT_EQ(ac_ed_shar(test_hex::array<32>("02"), seed).error(), Ed25519Error::InvalidPublicKey);
  // The neutral point decodes, and its shared secret is zero.
  EXPECT_EQ(ac_ed_shar(test_hex::array<32>("01"), seed).value(), SharedSecret{});
}

}  // namespace
}  // namespace vm_crypto::ed25519
