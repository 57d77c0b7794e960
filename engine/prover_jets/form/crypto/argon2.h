#pragma once
// Argon2 (RFC 9106, and the earlier version 0x10) on one thread, through
// Debian's libargon2.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace prover_jets::form::crypto::argon2 {

enum class Argon2Type : uint8_t { D = 0, I = 1, Id = 2 };

struct Argon2Settings {
  uint32_t memory_kib = 0;
  uint32_t time_cost = 0;
  uint32_t parallelism = 0;
  std::vector<uint8_t> associated_data;
  std::vector<uint8_t> secret;
  uint32_t version = 0x13;
  Argon2Type type = Argon2Type::Id;
};

// libargon2's error code (negative) when it refuses the inputs or fails.
using Argon2Failure = int;

// Fills `tag` (its length is the tag length) with the hash of `message` under
// `salt`, or says why not. The secret is wiped before this returns.
std::expected<void, Argon2Failure> argon2_hook(Argon2Settings settings,
                                               std::span<const uint8_t> message,
                                               std::span<const uint8_t> salt,
                                               std::span<uint8_t> tag);

}  // namespace prover_jets::form::crypto::argon2
