/*
 * Tests AES-SIV sealing and opening against the RFC 5297 vectors and against OpenSSL's AES-SIV
 * across every key size, item count and a range of plaintext sizes. It also checks empty
 * plaintext, rejection of any change to the ciphertext, IV or item list, the 126-item limit and
 * key-size checks. Keys are 32, 48 or 64 bytes, and results come back as an IV plus a ciphertext
 * as long as the plaintext.
 */
#include "vm_crypto/aes_siv.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/vm_crypto/hex.h"

namespace vm_crypto::aes_siv {
namespace {

using test_hex::text;
using Bytes = std::vector<uint8_t>;

// The spans borrow from `items`, so `items` must outlive the returned vector.
std::vector<std::span<const uint8_t>> views(const std::vector<Bytes>& items) {
  return {items.begin(), items.end()};
}

struct Rfc5297Case {
  const char* name;
  const char* key;
  std::vector<const char*> associated_data;
  const char* plaintext;
  const char* iv;
  const char* ciphertext;
};

// RFC 5297 Appendix A.1 (deterministic) and A.2 (nonce-based: the nonce is the
// last associated-data item).
const Rfc5297Case kRfc5297[] = {
    {"A.1",
     "fffefdfcfbfaf9f8f7f6f5f4f3f2f1f0f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
     {"101112131415161718191a1b1c1d1e1f2021222324252627"},
     "112233445566778899aabbccddee",
     "85632d07c6e8f37f950acd320a2ecc93",
     "40c02b9690c4dc04daef7f6afe5c"},
    {"A.2",
     "7f7e7d7c7b7a79787776757473727170404142434445464748494a4b4c4d4e4f",
     {"00112233445566778899aabbccddeeffdeaddadadeaddadaffeeddccbbaa99887766554433221100",
      "102030405060708090a0", "09f911029d74e35bd84156c5635688c0"},
     "7468697320697320736f6d6520706c61696e7465787420746f20656e6372797074207573696e67205349562d41455"
     "3",
     "7bdb6e3b432667eb06f4d14bff2fbd0f",
     "cb900f2fddbe404326601965c889bf17dba77ceb094fa663b7a3f748ba8af829ea64ad544a272e9c485b62a3fd5c0"
     "d"},
};

// Checks the encrypt output as hex, then decrypts with the RFC's IV parsed into a 16-byte array.
TEST(AesSiv, EncryptAndDecryptMatchRfc5297) {
  for (const auto& rfc : kRfc5297) {
    SCOPED_TRACE(rfc.name);
    const Bytes key = test_hex::bytes(rfc.key);
    std::vector<Bytes> items;
    for (const char* item : rfc.associated_data) items.push_back(test_hex::bytes(item));
    const Bytes plaintext = test_hex::bytes(rfc.plaintext);

    const auto sealed = encrypt(key, views(items), plaintext).value();
    EXPECT_EQ(text(sealed.iv), rfc.iv);
    EXPECT_EQ(text(sealed.ciphertext), rfc.ciphertext);

    const auto iv = test_hex::array<16>(rfc.iv);
    EXPECT_EQ(decrypt(key, views(items), iv, test_hex::bytes(rfc.ciphertext)).value(), plaintext);
  }
}

// OpenSSL's own AES-SIV, an independent implementation: every AAD update is one
// associated-data item. It takes no empty plaintext and no empty item.
Sealed openssl_siv(const Bytes& key, const std::vector<Bytes>& items, const Bytes& plaintext) {
  // The SIV key is twice the AES key size, so 32 bytes selects AES-128, 48 selects AES-192, and
  // every other size falls through to AES-256.
  const char* name = key.size() == 32   ? "AES-128-SIV"
                     : key.size() == 48 ? "AES-192-SIV"
                                        : "AES-256-SIV";
  std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(
      EVP_CIPHER_fetch(nullptr, name, nullptr), &EVP_CIPHER_free);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  // The IV starts empty and is filled from the tag below, and the ciphertext buffer is exactly as
  // long as the plaintext.
  Sealed sealed{{}, Bytes(plaintext.size())};
  int length = 0;
  EXPECT_EQ(EVP_EncryptInit_ex2(ctx.get(), cipher.get(), key.data(), nullptr, nullptr), 1);
  // An update with a null output buffer feeds one associated-data item. The order of these calls
  // is the item order.
  for (const auto& item : items) {
    EXPECT_EQ(
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, item.data(), static_cast<int>(item.size())),
        1);
  }
  EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), sealed.ciphertext.data(), &length, plaintext.data(),
                              static_cast<int>(plaintext.size())),
            1);
  // After finishing, the 16-byte tag is read out and used as the SIV IV.
  EXPECT_EQ(EVP_EncryptFinal_ex(ctx.get(), nullptr, &length), 1);
  EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, sealed.iv.data()), 1);
  return sealed;
}

// Deterministic filler: byte i is seed + 29i + i/7, truncated to 8 bits. For seed 7 that gives 7,
// 36, 65, and so on.
Bytes pattern(size_t size, uint8_t seed) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(seed + i * 29 + i / 7);
  return out;
}

TEST(AesSiv, AllKeySizesAgreeWithOpenSslSiv) {
  for (const size_t key_size : {32, 48, 64}) {
    // Item i is 9i + 5 bytes long, and plaintext sizes start at 1, so OpenSSL never sees an empty
    // item or an empty plaintext.
    for (const size_t items_count : {0, 1, 3}) {
      for (const size_t size : {1, 15, 16, 17, 32, 100, 4099}) {
        SCOPED_TRACE(testing::Message() << key_size << " " << items_count << " " << size);
        const Bytes key = pattern(key_size, 1);
        std::vector<Bytes> items;
        for (size_t i = 0; i < items_count; ++i)
          items.push_back(pattern(i * 9 + 5, static_cast<uint8_t>(i)));
        const Bytes plaintext = pattern(size, 7);
        const auto ours = encrypt(key, views(items), plaintext).value();
        const auto theirs = openssl_siv(key, items, plaintext);
        EXPECT_EQ(text(ours.iv), text(theirs.iv));
        EXPECT_EQ(ours.ciphertext, theirs.ciphertext);
        EXPECT_EQ(decrypt(key, views(items), ours.iv, ours.ciphertext).value(), plaintext);
      }
    }
  }
}

// Even with no plaintext, the IV depends on the items: sealing with no items gives a different IV,
// and flipping one IV bit makes opening fail.
TEST(AesSiv, EmptyPlaintextSealsToAnIvAlone) {
  const Bytes key = pattern(32, 3);
  const std::vector<Bytes> items = {pattern(8, 0)};
  const auto sealed = encrypt(key, views(items), {}).value();
  EXPECT_TRUE(sealed.ciphertext.empty());
  EXPECT_EQ(decrypt(key, views(items), sealed.iv, {}).value(), Bytes{});
  // The IV still authenticates the associated data.
  EXPECT_NE(encrypt(key, {}, {}).value().iv, sealed.iv);
  auto other_iv = sealed.iv;
  other_iv[15] ^= 1;
  EXPECT_EQ(decrypt(key, views(items), other_iv, {}).error(), AesSivError::CipherNotAuthentic);
}

// Flipping the top bit of the last ciphertext byte, or one IV bit, must fail authentication.
TEST(AesSiv, DecryptRejectsAnyAlteration) {
  const Bytes key = pattern(64, 5);
  const std::vector<Bytes> items = {pattern(8, 1), pattern(16, 2)};
  const Bytes plaintext = pattern(40, 9);
  const auto sealed = encrypt(key, views(items), plaintext).value();

  auto ciphertext = sealed.ciphertext;
  ciphertext[39] ^= 0x80;
  EXPECT_EQ(decrypt(key, views(items), sealed.iv, ciphertext).error(),
            AesSivError::CipherNotAuthentic);
  auto iv = sealed.iv;
  iv[0] ^= 1;
  EXPECT_EQ(decrypt(key, views(items), iv, sealed.ciphertext).error(),
            AesSivError::CipherNotAuthentic);
  // The items are a list: order, count and an empty item all count.
  const std::vector<std::vector<Bytes>> other_lists = {
      {items[1], items[0]}, {items[0]}, {items[0], items[1], {}}, {}};
  for (const auto& other : other_lists) {
    EXPECT_EQ(decrypt(key, views(other), sealed.iv, sealed.ciphertext).error(),
              AesSivError::CipherNotAuthentic)
        << other.size();
  }
}

// 126 items round-trip. With 127, both encrypt and decrypt fail with `InvalidHeadersLength` rather
// than an authentication error.
TEST(AesSiv, AtMost126AssociatedDataItems) {
  const Bytes key = pattern(48, 0);
  const Bytes plaintext = pattern(20, 0);
  const std::vector<Bytes> most(126, Bytes(8, 0x61));
  const auto sealed = encrypt(key, views(most), plaintext).value();
  EXPECT_EQ(decrypt(key, views(most), sealed.iv, sealed.ciphertext).value(), plaintext);

  const std::vector<Bytes> too_many(127, Bytes(8, 0x61));
  EXPECT_EQ(encrypt(key, views(too_many), plaintext).error(), AesSivError::InvalidHeadersLength);
  EXPECT_EQ(decrypt(key, views(too_many), sealed.iv, sealed.ciphertext).error(),
            AesSivError::InvalidHeadersLength);
}

TEST(AesSiv, RefusesKeysOfOtherSizes) {
  // All sizes other than 32, 48 and 64 are refused with `InvalidKeyLength`, including on decrypt
  // with an all-zero IV.
  for (const size_t size : {0, 16, 31, 33, 65}) {
    const Bytes key(size, 1);
    EXPECT_EQ(encrypt(key, {}, pattern(4, 0)).error(), AesSivError::InvalidKeyLength) << size;
    EXPECT_EQ(decrypt(key, {}, Iv{}, pattern(4, 0)).error(), AesSivError::InvalidKeyLength) << size;
  }
}

}  // namespace
}  // namespace vm_crypto::aes_siv
