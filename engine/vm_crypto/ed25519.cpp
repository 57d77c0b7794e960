#include "vm_crypto/ed25519.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "vm_crypto/edwards.h"
#include "vm_crypto/sha.h"

namespace vm_crypto::ed25519 {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

constexpr auto kLibraryFailure = std::unexpected(Ed25519Error::LibraryFailure);

// OpenSSL takes a null pointer for the empty message only on some paths; any
// valid address with length 0 is safe on all of them.
const uint8_t* message_data(std::span<const uint8_t> message) {
  static constexpr uint8_t kEmpty = 0;
  return message.empty() ? &kEmpty : message.data();
}

Pkey raw_private_key(int type, std::span<const uint8_t, 32> secret) {
  return Pkey(EVP_PKEY_new_raw_private_key(type, nullptr, secret.data(), secret.size()));
}

Pkey raw_public_key(int type, std::span<const uint8_t, 32> bytes) {
  return Pkey(EVP_PKEY_new_raw_public_key(type, nullptr, bytes.data(), bytes.size()));
}

// The X25519 scalar of a seed: the low half of SHA-512(seed), clamped.
std::expected<std::array<uint8_t, 32>, Ed25519Error> x25519_scalar(Seed seed) {
  auto expanded = sha::ac_shal(seed);
  if (!expanded) return kLibraryFailure;
  // Filled where it is returned, so that the caller's wipe is the only one needed.
  std::expected<std::array<uint8_t, 32>, Ed25519Error> scalar(std::in_place);
  std::copy_n(expanded->begin(), scalar->size(), scalar->begin());
  OPENSSL_cleanse(expanded->data(), expanded->size());
  (*scalar)[0] &= 0xf8;
  (*scalar)[31] &= 0x7f;
  (*scalar)[31] |= 0x40;
  return scalar;
}

}  // namespace

// OpenSSL refuses to hand out the all-zero result that a point of small order
// gives; once both keys are in place that refusal is the only way derivation
// fails, so it stands for zero.
std::expected<SharedSecret, Ed25519Error> x25519(std::span<const uint8_t, 32> scalar,
                                                 std::span<const uint8_t, 32> u) {
  const Pkey ours = raw_private_key(EVP_PKEY_X25519, scalar);
  const Pkey theirs = raw_public_key(EVP_PKEY_X25519, u);
  if (!ours || !theirs) return kLibraryFailure;
  const PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, ours.get(), nullptr));
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
      EVP_PKEY_derive_set_peer_ex(ctx.get(), theirs.get(), 0) != 1) {
    return kLibraryFailure;
  }
  SharedSecret secret{};
  size_t length = secret.size();
  if (EVP_PKEY_derive(ctx.get(), secret.data(), &length) != 1 || length != secret.size()) {
    OPENSSL_cleanse(secret.data(), secret.size());
    return SharedSecret{};
  }
  return secret;
}

std::expected<PublicKey, Ed25519Error> ac_ed_puck(Seed seed) {
  const Pkey key = raw_private_key(EVP_PKEY_ED25519, seed);
  PublicKey out{};
  size_t length = out.size();
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), out.data(), &length) != 1 ||
      length != out.size()) {
    return kLibraryFailure;
  }
  return out;
}

std::expected<SharedSecret, Ed25519Error> ac_ed_shar(std::span<const uint8_t, 32> public_key,
                                                     Seed seed) {
  // OpenSSL has no Edwards-to-Montgomery conversion, so the point is decoded
  // and mapped here and only the ladder is OpenSSL's.
  const auto u = edwards::montgomery_u(public_key);
  if (!u) return std::unexpected(Ed25519Error::InvalidPublicKey);
  auto scalar = x25519_scalar(seed);
  if (!scalar) return std::unexpected(scalar.error());
  auto secret = x25519(*scalar, *u);
  OPENSSL_cleanse(scalar->data(), scalar->size());
  return secret;
}

std::expected<Signature, Ed25519Error> ac_ed_sign(std::span<const uint8_t> message, Seed seed) {
  const Pkey key = raw_private_key(EVP_PKEY_ED25519, seed);
  const MdCtx ctx(EVP_MD_CTX_new());
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return kLibraryFailure;
  }
  Signature out{};
  size_t length = out.size();
  if (EVP_DigestSign(ctx.get(), out.data(), &length, message_data(message), message.size()) != 1 ||
      length != out.size()) {
    return kLibraryFailure;
  }
  return out;
}

std::expected<bool, Ed25519Error> ac_ed_veri(std::span<const uint8_t> message,
                                             std::span<const uint8_t, 32> public_key,
                                             std::span<const uint8_t, 64> signature) {
  const Pkey key = raw_public_key(EVP_PKEY_ED25519, public_key);
  const MdCtx ctx(EVP_MD_CTX_new());
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return kLibraryFailure;
  }
  // 0 covers both a bad signature and a key that does not decode to a point.
  const int verdict = EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                                       message_data(message), message.size());
  if (verdict < 0) return kLibraryFailure;
  return verdict == 1;
}

}  // namespace vm_crypto::ed25519
