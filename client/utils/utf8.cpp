/*
 * Decodes one code point per call. The caller must keep i below text.size(), because text[i] is
 * read without a check.
 */
#include "utils/utf8.h"

namespace client::utils {

std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  // Lead bytes 0x80 to 0xC1 get length 0: these are continuation bytes and the two leads whose
  // two-byte forms would be overlong.
  std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
  if (b >= 0xF5 || len == 0 || i + len > text.size()) return 0;
  // Keeps the lead byte's payload bits: the mask is 0x1F for two bytes, 0x0F for three and 0x07
  // for four.
  cp = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return len;
}

}  // namespace client::utils
