/*
 * Escapes text for diagnostics byte by byte and wraps it in quotation marks.
 */
#include "ffi/debug_text.h"

#include <string>

namespace ffi::debug_text {

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F) {
          constexpr std::string_view kDigits = "0123456789abcdef";
          out += "\\u{";
          if (byte >= 16) out += kDigits[byte >> 4];
          out += kDigits[byte & 15];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace ffi::debug_text
