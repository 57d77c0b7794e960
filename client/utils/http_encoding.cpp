/*
 * Builds the text forms of HTTP request parts. Form fields arrive as a map of JSON values and are
 * turned to text with JsonToString. They are then either joined as escaped key=value pairs or laid
 * out as multipart parts between a random boundary, which is also returned inside the content
 * type. Header names are checked against the token character set before CanonicalHeaderKey changes
 * their case, and header values are checked for line-ending bytes.
 */
#include "utils/http_encoding.h"

#include <algorithm>
#include <cctype>
#include <random>

#include "utils/json_value.h"
#include "utils/url.h"

namespace client::utils {
namespace {

bool IsTokenChar(unsigned char c) {
  // Letters, digits and the punctuation allowed in an HTTP token; passing the byte as unsigned
  // keeps isalnum defined for bytes above 127.
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").contains(static_cast<char>(c));
}

std::string RandomBoundary() {
  std::random_device random;
  std::string boundary;
  // Sixty random hex digits, the low four bits of each draw picking one.
  for (int i = 0; i < 60; ++i) boundary += "0123456789abcdef"[random() & 15];
  return boundary;
}

// Quotes and backslashes escaped, line breaks encoded, as browsers write
// names in a Content-Disposition line.
std::string QuotedName(std::string_view name) {
  std::string quoted;
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '\r') quoted += "%0D";
    else if (c == '\n') quoted += "%0A";
    else quoted += c;
  }
  return quoted;
}

}  // namespace

std::string QueryEscape(std::string_view text) {
  // Spaces are kept through the encoding, which escapes every "+" written,
  // and then become "+".
  std::string escaped = PercentEncode(text, "-_.~ ");
  std::ranges::replace(escaped, ' ', '+');
  return escaped;
}

std::string EncodeFormPairs(const std::map<std::string, nlohmann::json>& fields) {
  std::string encoded;
  for (const auto& [key, value] : fields) {
    if (!encoded.empty()) encoded += '&';
    encoded += QueryEscape(key);
    encoded += '=';
    encoded += QueryEscape(JsonToString(value));
  }
  return encoded;
}

MultipartForm EncodeMultipart(const std::map<std::string, nlohmann::json>& fields) {
  const std::string boundary = RandomBoundary();
  std::string body;
  for (const auto& [key, value] : fields) {
    // Every delimiter but the first starts with CRLF, which belongs to the delimiter and ends the
    // previous part's content.
    body += body.empty() ? "--" : "\r\n--";
    body += boundary;
    body += "\r\nContent-Disposition: form-data; name=\"" + QuotedName(key) + "\"";
    if (value.is_binary()) {
      body += "; filename=\"\"\r\nContent-Type: application/octet-stream\r\n\r\n";
      body.append(value.get_binary().begin(), value.get_binary().end());
    } else {
      body += "\r\n\r\n";
      body += JsonToString(value);
    }
  }
  // With no fields the body is only the closing delimiter, "--" boundary "--" CRLF.
  body += body.empty() ? "--" : "\r\n--";
  body += boundary + "--\r\n";
  return {std::move(body), "multipart/form-data; boundary=" + boundary};
}

std::string CanonicalHeaderKey(std::string_view name) {
  if (!IsValidHeaderName(name)) return std::string(name);
  std::string key(name);
  bool upper = true;
  // Each character right after a dash is upper-cased and every other one lower-cased:
  // "x-REQUEST-id" gives "X-Request-Id".
  for (char& c : key) {
    c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
    upper = c == '-';
  }
  return key;
}

bool IsValidHeaderName(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) { return IsTokenChar(static_cast<unsigned char>(c)); });
}

bool IsValidHeaderValue(std::string_view value) {
  // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace client::utils
