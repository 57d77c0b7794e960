#pragma once
// Proxy addresses: parsing, setting their user information, and the form
// shown in logs, which never carries the password.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace client::config {

class ProxyUrl {
 public:
  // Accepts scheme://[user[:password]@]host[:port][path][?query][#fragment]
  // and the scheme:opaque form. Errors name the fault, never the text.
  static std::expected<ProxyUrl, std::string> Parse(std::string_view text);

  // Replaces the user information (an empty password is kept as such).
  void SetUser(std::string username, std::string password);
  // The address with its user information percent-encoded.
  std::string String() const;
  // The address with the password left out and the user name kept.
  std::string Redacted() const;

 private:
  std::string Text(bool withPassword) const;

  std::string scheme_;
  bool hierarchical_ = false;  // "//" follows the scheme
  std::string opaque_;         // everything after "scheme:" otherwise
  std::optional<std::string> user_;
  std::optional<std::string> password_;
  std::string host_;
  std::string rest_;  // path, query and fragment as written
};

// The text with any password of its user information cut out, for a log
// line about a text that does not parse.
std::string RedactUserInfo(std::string_view text);

}  // namespace client::config
