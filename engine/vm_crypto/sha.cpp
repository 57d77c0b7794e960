#include "vm_crypto/sha.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace vm_crypto::sha {
namespace {

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Fetched once per process: an implicit fetch on every call costs a lookup in
// the provider store under a lock.
const EVP_MD* sha1_md() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  return md;
}
const EVP_MD* sha256_md() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}
const EVP_MD* sha512_md() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA512", nullptr);
  return md;
}

// One streaming digest; the first failure sticks and surfaces in finish().
class Hasher {
 public:
  explicit Hasher(const EVP_MD* md) : ctx_(EVP_MD_CTX_new()) {
    ok_ = md != nullptr && ctx_ != nullptr && EVP_DigestInit_ex2(ctx_.get(), md, nullptr) == 1;
  }

  void update(std::span<const uint8_t> bytes) {
    ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) == 1;
  }

  template <size_t N>
  std::expected<std::array<uint8_t, N>, ShaError> finish() {
    std::array<uint8_t, N> digest{};
    unsigned int length = 0;
    ok_ = ok_ && EVP_MD_CTX_get_size(ctx_.get()) == static_cast<int>(N) &&
          EVP_DigestFinal_ex(ctx_.get(), digest.data(), &length) == 1 && length == N;
    if (!ok_) return std::unexpected(ShaError::LibraryFailure);
    return digest;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx_;
  bool ok_ = false;
};

template <size_t N>
std::expected<std::array<uint8_t, N>, ShaError> digest_of(const EVP_MD* md,
                                                          std::span<const uint8_t> message) {
  Hasher hasher(md);
  hasher.update(message);
  return hasher.finish<N>();
}

}  // namespace

std::expected<Sha256Digest, ShaError> ac_shay(std::span<const uint8_t> message) {
  return digest_of<32>(sha256_md(), message);
}

std::expected<Sha512Digest, ShaError> ac_shal(std::span<const uint8_t> message) {
  return digest_of<64>(sha512_md(), message);
}

std::expected<Sha256Digest, ShaError> ac_shas(std::span<const uint8_t> message,
                                              std::span<const uint8_t> salt) {
  auto inner = ac_shay(message);
  if (!inner) return inner;
  Sha256Digest& d = *inner;
  if (salt.size() <= d.size()) {
    for (size_t i = 0; i < salt.size(); ++i) d[i] ^= salt[i];
    return ac_shay(d);
  }
  // The salt buffer would be overwritten in place; streaming its xored head and
  // untouched tail gives the same hash without writing into the caller's bytes.
  for (size_t i = 0; i < d.size(); ++i) d[i] ^= salt[i];
  Hasher hasher(sha256_md());
  hasher.update(d);
  hasher.update(salt.subspan(d.size()));
  return hasher.finish<32>();
}

std::expected<Sha1Digest, ShaError> ac_sha1(std::span<const uint8_t> message) {
  Hasher hasher(sha1_md());
  std::array<uint8_t, 512> reversed;
  for (size_t end = message.size(); end > 0;) {
    const size_t take = std::min(end, reversed.size());
    std::ranges::reverse_copy(message.subspan(end - take, take), reversed.begin());
    hasher.update(std::span(reversed).first(take));
    end -= take;
  }
  auto digest = hasher.finish<20>();
  if (digest) std::ranges::reverse(*digest);
  return digest;
}

}  // namespace vm_crypto::sha
