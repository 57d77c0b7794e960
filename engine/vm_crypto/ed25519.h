#pragma once
// Ed25519 (RFC 8032) key derivation, signing and verification, and the X25519
// (RFC 7748) shared secret between an Ed25519 public key and a seed.
// Keys and seeds are 32 bytes, signatures 64 bytes (R then S), all in the
// RFC's byte order.
#include <array>
#include <cstdint>
#include <expected>
#include <span>

namespace vm_crypto::ed25519 {

using Seed = std::span<const uint8_t, 32>;
using PublicKey = std::array<uint8_t, 32>;
using SharedSecret = std::array<uint8_t, 32>;
using Signature = std::array<uint8_t, 64>;

enum class Ed25519Error {
  InvalidPublicKey,  // the public key is not a compressed Edwards point
  LibraryFailure,    // OpenSSL could not run (out of memory); a broken invariant
};

// The X25519 function: the scalar, clamped as X25519 prescribes, times the
// point with Montgomery u-coordinate u. A point of small order gives all zeros.
std::expected<SharedSecret, Ed25519Error> x25519(std::span<const uint8_t, 32> scalar,
                                                 std::span<const uint8_t, 32> u);

// The compressed public key of the seed.
std::expected<PublicKey, Ed25519Error> ac_ed_puck(Seed seed);

// X25519 of the seed's clamped scalar (the low half of SHA-512(seed)) and the
// Montgomery form of the public key. A point of small order gives all zeros.
std::expected<SharedSecret, Ed25519Error> ac_ed_shar(std::span<const uint8_t, 32> public_key,
                                                     Seed seed);

// The deterministic signature of the message under the seed's key pair.
std::expected<Signature, Ed25519Error> ac_ed_sign(std::span<const uint8_t> message, Seed seed);

// Whether the signature of the message verifies under the public key; a public
// key that is not a point is simply not valid.
std::expected<bool, Ed25519Error> ac_ed_veri(std::span<const uint8_t> message,
                                             std::span<const uint8_t, 32> public_key,
                                             std::span<const uint8_t, 64> signature);

}  // namespace vm_crypto::ed25519
