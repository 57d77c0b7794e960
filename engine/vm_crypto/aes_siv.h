#pragma once
// AES-SIV (RFC 5297) with AES-128, AES-192 or AES-256, chosen by the key size:
// a key of 32, 48 or 64 bytes is the S2V (CMAC) key followed by the CTR key.
// The associated data is a list of byte strings, taken in order; an empty
// plaintext is allowed. All byte strings are in the RFC's order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace vm_crypto::aes_siv {

enum class AesSivError {
  InvalidKeyLength,      // the key is not 32, 48 or 64 bytes
  InvalidHeadersLength,  // more than kMaxAssociatedData associated-data items
  CipherNotAuthentic,    // the IV does not match the decrypted plaintext
  LibraryFailure,        // out of memory, or OpenSSL could not run; a broken invariant
};

// S2V takes a vector of at most 127 strings: the associated data, then the
// plaintext.
inline constexpr size_t kMaxAssociatedData = 126;

using Iv = std::array<uint8_t, 16>;
using AssociatedData = std::span<const std::span<const uint8_t>>;

struct Sealed {
  Iv iv;                            // the synthetic IV V
  std::vector<uint8_t> ciphertext;  // as long as the plaintext
};

std::expected<Sealed, AesSivError> encrypt(std::span<const uint8_t> key,
                                           AssociatedData associated_data,
                                           std::span<const uint8_t> plaintext);

// The plaintext, or CipherNotAuthentic when the ciphertext, the IV or the
// associated data was altered. A plaintext that fails the check never leaves.
std::expected<std::vector<uint8_t>, AesSivError> decrypt(std::span<const uint8_t> key,
                                                         AssociatedData associated_data,
                                                         std::span<const uint8_t, 16> iv,
                                                         std::span<const uint8_t> ciphertext);

}  // namespace vm_crypto::aes_siv
