#pragma once
// SHA-1, SHA-256 and SHA-512 (FIPS 180-4) over byte strings, with the two
// conventions that the hashing arms of the standard library add around them.
// Inputs are only read; nothing here writes into the caller's bytes.
#include <array>
#include <cstdint>
#include <expected>
#include <span>

namespace vm_crypto::sha {

using Sha1Digest = std::array<uint8_t, 20>;
using Sha256Digest = std::array<uint8_t, 32>;
using Sha512Digest = std::array<uint8_t, 64>;

// The only failure: OpenSSL could not fetch or run the digest (out of memory or
// a broken provider set-up). Callers treat it as a broken invariant.
enum class ShaError { LibraryFailure };

// SHA-256 of the message, digest bytes in standard order.
std::expected<Sha256Digest, ShaError> ac_shay(std::span<const uint8_t> message);

// SHA-512 of the message, digest bytes in standard order.
std::expected<Sha512Digest, ShaError> ac_shal(std::span<const uint8_t> message);

// Salted SHA-256. With D = SHA-256(message): a salt of more than 32 bytes has D
// xored into its first 32 bytes and the whole salt is hashed; a shorter salt is
// xored into the first bytes of D and all 32 bytes of D are hashed.
std::expected<Sha256Digest, ShaError> ac_shas(std::span<const uint8_t> message,
                                              std::span<const uint8_t> salt);

// SHA-1 in the big-endian convention: the message is hashed last byte first and
// the digest is returned last byte first.
std::expected<Sha1Digest, ShaError> ac_sha1(std::span<const uint8_t> message);

}  // namespace vm_crypto::sha
