/*
 * Runs one libargon2 hash for argon2_hook. It first checks that every buffer length fits
 * libargon2's 32-bit fields, then fills an argon2_context whose output is the caller's tag span,
 * and calls argon2_ctx with the settings' type. A scope guard wipes the settings' copy of the
 * secret on every return path, including the early length failures. Failures come back as
 * libargon2's own codes.
 */
#include "prover_jets/form/crypto/argon2.h"

#include <argon2.h>
#include <string.h>

#include <limits>

namespace prover_jets::form::crypto::argon2 {
namespace {

// Lengths up to 2^32 - 1 narrow to uint32_t unchanged, so a 2^32-byte tag is refused.
constexpr uint64_t MAX_LENGTH = std::numeric_limits<uint32_t>::max();

bool fits(size_t length) { return length <= MAX_LENGTH; }

// libargon2 takes non-const pointers but only reads its inputs.
uint8_t* input(std::span<const uint8_t> bytes) { return const_cast<uint8_t*>(bytes.data()); }

}  // namespace

std::expected<void, Argon2Failure> argon2_hook(Argon2Settings settings,
                                               std::span<const uint8_t> message,
                                               std::span<const uint8_t> salt,
                                               std::span<uint8_t> tag) {
  // It is declared before the checks so its destructor runs on each early return; it wipes the
  // by-value copy, not the caller's vector.
  struct Wipe {
    std::vector<uint8_t>& secret;
    ~Wipe() {
      if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
    }
  } wipe{settings.secret};
  // Lengths are narrowed to libargon2's 32 bits only once they are known to fit.
  if (!fits(tag.size())) return std::unexpected(ARGON2_OUTPUT_TOO_LONG);
  if (!fits(message.size())) return std::unexpected(ARGON2_PWD_TOO_LONG);
  if (!fits(salt.size())) return std::unexpected(ARGON2_SALT_TOO_LONG);
  if (!fits(settings.secret.size())) return std::unexpected(ARGON2_SECRET_TOO_LONG);
  if (!fits(settings.associated_data.size())) return std::unexpected(ARGON2_AD_TOO_LONG);
  argon2_context context{};
  context.out = tag.data();
  context.outlen = static_cast<uint32_t>(tag.size());
  context.pwd = input(message);
  context.pwdlen = static_cast<uint32_t>(message.size());
  context.salt = input(salt);
  context.saltlen = static_cast<uint32_t>(salt.size());
  context.secret = settings.secret.data();
  context.secretlen = static_cast<uint32_t>(settings.secret.size());
  context.ad = settings.associated_data.data();
  context.adlen = static_cast<uint32_t>(settings.associated_data.size());
  context.t_cost = settings.time_cost;
  context.m_cost = settings.memory_kib;
  context.lanes = settings.parallelism;
  // Always one thread; settings.parallelism sets only the lane count.
  context.threads = 1;
  context.version = settings.version;
  context.flags = ARGON2_DEFAULT_FLAGS;
  const int status = argon2_ctx(&context, static_cast<argon2_type>(settings.type));
  if (status != ARGON2_OK) return std::unexpected(status);
  return {};
}

}  // namespace prover_jets::form::crypto::argon2
