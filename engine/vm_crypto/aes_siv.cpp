#include "vm_crypto/aes_siv.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace vm_crypto::aes_siv {
namespace {

using Block = std::array<uint8_t, 16>;

constexpr auto kLibraryFailure = std::unexpected(AesSivError::LibraryFailure);

struct MacCtxFree {
  void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// The AES variant of one key size; OpenSSL objects are fetched once per process.
struct Variant {
  const char* cmac_cipher;  // CMAC runs over the CBC mode of the block cipher
  const EVP_CIPHER* ctr;
};

EVP_MAC* cmac_algorithm() {
  static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_CMAC, nullptr);
  return mac;
}

std::optional<Variant> variant_for(size_t key_size) {
  static EVP_CIPHER* const ctr128 = EVP_CIPHER_fetch(nullptr, "AES-128-CTR", nullptr);
  static EVP_CIPHER* const ctr192 = EVP_CIPHER_fetch(nullptr, "AES-192-CTR", nullptr);
  static EVP_CIPHER* const ctr256 = EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr);
  switch (key_size) {
    case 32: return Variant{"AES-128-CBC", ctr128};
    case 48: return Variant{"AES-192-CBC", ctr192};
    case 64: return Variant{"AES-256-CBC", ctr256};
    default: return std::nullopt;
  }
}

// CMAC under one key, restarted for every string of the S2V vector; the first
// failure sticks and surfaces in finish().
class Cmac {
 public:
  Cmac(const char* cipher, std::span<const uint8_t> key)
      : ctx_(cmac_algorithm() ? EVP_MAC_CTX_new(cmac_algorithm()) : nullptr) {
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, const_cast<char*>(cipher), 0),
        OSSL_PARAM_construct_end()};
    ok_ = ctx_ && EVP_MAC_init(ctx_.get(), key.data(), key.size(), params) == 1;
  }

  // A fresh message under the key already set.
  void restart() { ok_ = ok_ && EVP_MAC_init(ctx_.get(), nullptr, 0, nullptr) == 1; }

  void update(std::span<const uint8_t> bytes) {
    ok_ = ok_ && (bytes.empty() || EVP_MAC_update(ctx_.get(), bytes.data(), bytes.size()) == 1);
  }

  std::optional<Block> finish() {
    Block tag{};
    size_t length = 0;
    ok_ = ok_ && EVP_MAC_final(ctx_.get(), tag.data(), &length, tag.size()) == 1 &&
          length == tag.size();
    if (!ok_) return std::nullopt;
    return tag;
  }

  std::optional<Block> of(std::span<const uint8_t> message) {
    restart();
    update(message);
    return finish();
  }

 private:
  std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx_;
  bool ok_ = false;
};

// Multiplication by x in GF(2^128), the block read big-endian.
void dbl(Block& block) {
  const uint8_t carry = block[0] >> 7;
  for (size_t i = 0; i + 1 < block.size(); ++i) {
    block[i] = static_cast<uint8_t>(block[i] << 1 | block[i + 1] >> 7);
  }
  block[15] = static_cast<uint8_t>(block[15] << 1 ^ (carry * 0x87));
}

void xor_into(Block& block, std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) block[i] ^= bytes[i];
}

// S2V over the associated data followed by the plaintext.
std::optional<Block> s2v(Cmac& cmac, AssociatedData associated_data,
                         std::span<const uint8_t> plaintext) {
  std::optional<Block> d = cmac.of(Block{});
  for (const auto item : associated_data) {
    const auto mac = cmac.of(item);
    if (!d || !mac) return std::nullopt;
    dbl(*d);
    xor_into(*d, *mac);
  }
  if (!d) return std::nullopt;
  if (plaintext.size() >= d->size()) {
    // xorend: D goes into the last 16 bytes, which are copied rather than
    // written in the caller's buffer.
    const size_t head = plaintext.size() - d->size();
    xor_into(*d, plaintext.subspan(head));
    cmac.restart();
    cmac.update(plaintext.first(head));
    cmac.update(*d);
    return cmac.finish();
  }
  dbl(*d);
  Block padded{};
  std::ranges::copy(plaintext, padded.begin());
  padded[plaintext.size()] = 0x80;
  xor_into(*d, padded);
  return cmac.of(*d);
}

// AES-CTR from the IV with bits 63 and 31 cleared, as S2V-based counters are.
bool ctr(const EVP_CIPHER* cipher, std::span<const uint8_t> key, const Block& iv,
         std::span<const uint8_t> in, std::span<uint8_t> out) {
  Block counter = iv;
  counter[8] &= 0x7f;
  counter[12] &= 0x7f;
  const std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!cipher || !ctx ||
      EVP_EncryptInit_ex2(ctx.get(), cipher, key.data(), counter.data(), nullptr) != 1) {
    return false;
  }
  // EVP lengths are ints: feed at most 1 GiB at a time.
  constexpr size_t kStep = size_t{1} << 30;
  for (size_t at = 0; at < in.size(); at += kStep) {
    const int length = static_cast<int>(std::min(kStep, in.size() - at));
    int written = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.data() + at, &written, in.data() + at, length) != 1 ||
        written != length) {
      return false;
    }
  }
  return true;
}

// A buffer as long as the caller's input; running out of memory is a failure
// value here like any other, not an exception.
std::optional<std::vector<uint8_t>> buffer_of(size_t size) try {
  return std::vector<uint8_t>(size);
} catch (const std::bad_alloc&) {
  return std::nullopt;
}

// The checks that precede any allocation: key size and the length of the vector.
std::expected<Variant, AesSivError> checked(std::span<const uint8_t> key,
                                            AssociatedData associated_data) {
  const auto variant = variant_for(key.size());
  if (!variant) return std::unexpected(AesSivError::InvalidKeyLength);
  if (associated_data.size() > kMaxAssociatedData) {
    return std::unexpected(AesSivError::InvalidHeadersLength);
  }
  return *variant;
}

}  // namespace

std::expected<Sealed, AesSivError> encrypt(std::span<const uint8_t> key,
                                           AssociatedData associated_data,
                                           std::span<const uint8_t> plaintext) {
  const auto variant = checked(key, associated_data);
  if (!variant) return std::unexpected(variant.error());
  const size_t half = key.size() / 2;
  Cmac cmac(variant->cmac_cipher, key.first(half));
  const auto iv = s2v(cmac, associated_data, plaintext);
  if (!iv) return kLibraryFailure;
  auto ciphertext = buffer_of(plaintext.size());
  if (!ciphertext || !ctr(variant->ctr, key.last(half), *iv, plaintext, *ciphertext)) {
    return kLibraryFailure;
  }
  return Sealed{*iv, std::move(*ciphertext)};
}

std::expected<std::vector<uint8_t>, AesSivError> decrypt(std::span<const uint8_t> key,
                                                         AssociatedData associated_data,
                                                         std::span<const uint8_t, 16> iv,
                                                         std::span<const uint8_t> ciphertext) {
  const auto variant = checked(key, associated_data);
  if (!variant) return std::unexpected(variant.error());
  const size_t half = key.size() / 2;
  Block v;
  std::ranges::copy(iv, v.begin());
  auto plaintext = buffer_of(ciphertext.size());
  if (!plaintext) return kLibraryFailure;
  std::optional<Block> tag;
  if (ctr(variant->ctr, key.last(half), v, ciphertext, *plaintext)) {
    Cmac cmac(variant->cmac_cipher, key.first(half));
    tag = s2v(cmac, associated_data, *plaintext);
  }
  if (tag && CRYPTO_memcmp(tag->data(), v.data(), v.size()) == 0) return std::move(*plaintext);
  OPENSSL_cleanse(plaintext->data(), plaintext->size());
  if (!tag) return kLibraryFailure;
  return std::unexpected(AesSivError::CipherNotAuthentic);
}

}  // namespace vm_crypto::aes_siv
