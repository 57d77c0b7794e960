#pragma once
// URLs: the one reader of their text, their user information decoded and
// encoded, and their forms for a request line and for a log line, which never
// carries the password.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace client::utils {

struct Url {
  std::string scheme;         // empty for a path alone
  bool hierarchical = false;  // "//" and an authority follow the scheme
  std::string opaque;         // what follows "scheme:" otherwise
  std::optional<std::string> user;      // percent-decoded
  std::optional<std::string> password;  // percent-decoded
  std::string host;  // without the brackets around an IPv6 address
  std::string port;  // digits of 1 to 65535, as written; empty when absent
  std::string rest;  // path, query and fragment as written

  // The port, else the scheme's default: 443 for "https" and "wss", 80.
  std::string PortOrDefault() const;
  // "host:port" as a Host header writes it: brackets around IPv6, the
  // default port when none is written.
  std::string HostPort() const;
  // The path and query that a request asks for: "/" when there is no path,
  // never the fragment.
  std::string Target() const;
  // The URL as text, its user information percent-encoded.
  std::string String() const;
  // The same with the password left out and the user name kept.
  std::string Redacted() const;
};

// Reads scheme://[user[:password]@]host[:port][path][?query][#fragment], the
// scheme:opaque form and a path alone. Strict: a control character, an
// escape other than "%" and two hexadecimal digits, user information with a
// character a URL does not allow there, a port that is not all digits or lies
// outside 1-65535, brackets around anything but an IPv6 address, a host that
// holds a space or a control character (escaped or not), and a missing host
// after "//" in the schemes the client dials (ws, wss, http, https) fail.
// Errors name the fault, never the text, which may hold a password.
std::expected<Url, std::string> ParseUrl(std::string_view text);

// A proxy setting as a URL: an address without "://" ("proxy.example:3128",
// "user:password@proxy.example") is an "http://" one; any other text stays.
std::string WithHttpScheme(std::string_view proxy);

// Letters, digits and the bytes of `keep` as they are, every other byte as
// "%" and two upper-case hexadecimal digits.
std::string PercentEncode(std::string_view text, std::string_view keep);

// The text with any password of its user information cut out, for a log
// line about a text that does not parse.
std::string RedactUserInfo(std::string_view text);

}  // namespace client::utils
