/*
 * Hashes one text, or the concatenation of several pieces, with MD5 through OpenSSL's EVP
 * interface and returns the digest through LowerHex; Md5({"ab", "c"}) equals Md5("abc").
 */
#include "utils/md5.h"

#include <openssl/evp.h>

#include <memory>

#include "utils/hex.h"

namespace client::utils {

std::string Md5(std::string_view text) { return Md5({text}); }

std::string Md5(std::initializer_list<std::string_view> pieces) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
  for (std::string_view piece : pieces) EVP_DigestUpdate(ctx.get(), piece.data(), piece.size());
  EVP_DigestFinal_ex(ctx.get(), digest, &size);
  return LowerHex(std::span<const std::uint8_t>(digest, size));
}

}  // namespace client::utils
