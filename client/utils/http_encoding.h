#pragma once
// Encodings of HTTP request parts: query strings, URL-encoded and multipart
// forms, canonical header names.

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace client::utils {

// Percent-encoding for query strings and forms: letters, digits and "-_.~"
// stay, a space becomes "+", every other byte %XX.
std::string QueryEscape(std::string_view text);

// key=value pairs joined by "&", both sides escaped, values in their plain
// text form, in key order.
std::string EncodeFormPairs(const std::map<std::string, nlohmann::json>& fields);

struct MultipartForm {
  std::string body;
  std::string content_type;  // "multipart/form-data; boundary=..."
};
// Texts become fields, byte strings file parts named by the key with an empty
// file name, anything else a field holding its plain text form. The boundary
// is random.
MultipartForm EncodeMultipart(const std::map<std::string, nlohmann::json>& fields);

// "content-type" -> "Content-Type": every dash-separated word capitalised.
// A name with a byte that no header name may hold is returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);

// Header names are tokens; values hold no CR, LF or NUL, so that no value can
// end its header line and start another.
bool IsValidHeaderName(std::string_view name);
bool IsValidHeaderValue(std::string_view value);

}  // namespace client::utils
