/*
 * Parses proxy addresses into scheme, user information, host and the rest, and writes them back
 * with the user information percent-encoded, with or without the password. Parse decodes escapes
 * in the user name and password but keeps the host, path, query and fragment as written, so Text
 * reproduces them unchanged. RedactUserInfo works on raw text and serves addresses that do not
 * parse or have no hierarchical part.
 */
#include "config/proxy_url.h"

#include <cctype>

namespace client::config {
namespace {

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Called only after IsHex; or-ing 0x20 folds 'A'-'F' to 'a'-'f', so both 'B' and 'b' give 11.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

std::expected<std::string, std::string> Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape needs two more characters: "%4" at the end fails, while "%41" decodes to one byte.
    if (i + 2 >= text.size()) return std::unexpected("invalid URL escape");
    if (!IsHex(text[i + 1]) || !IsHex(text[i + 2])) return std::unexpected("invalid URL escape");
    out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
    i += 2;
  }
  return out;
}

// User names and passwords keep letters, digits, "-._~" and "$&+,;=";
// everything else, ":" "@" "/" "?" included, is percent-encoded.
std::string EscapeUserInfo(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || std::string_view("-._~$&+,;=").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // Upper-case hex digits: '@' (0x40) becomes "%40" and ':' (0x3A) "%3A", so a user name
      // holding ':' does not split early when read back.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool ValidUserInfo(std::string_view text) {
  for (unsigned char c : text) {
    // Accepts raw and escaped forms before the last '@', including '@' itself, so "a@b@host" gives
    // the user "a@b" and the host "host".
    if (!std::isalnum(c) && std::string_view("-._:~!$&'()*+,;=%@").find(static_cast<char>(c)) == std::string_view::npos)
      return false;
  }
  return true;
}

// A port, when present, is all digits; a bracketed IPv6 host keeps its colons.
bool ValidHost(std::string_view host) {
  const std::size_t close = host.rfind(']');
  const std::size_t colon = host.rfind(':');
  // No colon, or a colon inside the brackets as in "[::1]", means there is no port to check.
  if (colon == std::string_view::npos || (close != std::string_view::npos && colon < close)) return true;
  // An unbracketed host with two colons is refused: "a:b:80" fails, while "[::1]:443" goes on to
  // the digit check; an empty port as in "host:" passes.
  if (host.front() != '[' && host.find(':') != colon) return false;
  for (char c : host.substr(colon + 1)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::size_t SchemeEnd(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (std::isalpha(c)) continue;
    if (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.')) continue;
    return c == ':' ? i : std::string_view::npos;
  }
  return std::string_view::npos;
}

}  // namespace

std::expected<ProxyUrl, std::string> ProxyUrl::Parse(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return std::unexpected("invalid control character in URL");
  }
  if (text.starts_with(':')) return std::unexpected("missing protocol scheme");
  ProxyUrl url;
  const std::size_t schemeEnd = SchemeEnd(text);
  if (schemeEnd == std::string_view::npos) {
    const std::string_view firstSegment = text.substr(0, text.find('/'));
    if (firstSegment.find(':') != std::string_view::npos)
      return std::unexpected("first path segment in URL cannot contain colon");
    url.rest_ = text;
    return url;
  }
  url.scheme_ = text.substr(0, schemeEnd);
  std::string_view rest = text.substr(schemeEnd + 1);
  if (!rest.starts_with("//")) {
    // "localhost:8080" lands here, read as the scheme "localhost" with the opaque part "8080".
    url.opaque_ = rest;
    return url;
  }
  url.hierarchical_ = true;
  rest.remove_prefix(2);
  // The authority runs up to the first '/', '?' or '#', or to the end when none follows.
  const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, authorityEnd);
  url.rest_ = rest.substr(authorityEnd);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view info = authority.substr(0, at);
    if (!ValidUserInfo(info)) return std::unexpected("invalid userinfo");
    // The password starts after the first ':' of the user information, so it may hold further
    // colons.
    const std::size_t colon = info.find(':');
    auto user = Unescape(info.substr(0, colon));
    if (!user) return std::unexpected(user.error());
    url.user_ = *user;
    if (colon != std::string_view::npos) {
      auto password = Unescape(info.substr(colon + 1));
      if (!password) return std::unexpected(password.error());
      url.password_ = *password;
    }
    authority.remove_prefix(at + 1);
  }
  if (!authority.empty() && !ValidHost(authority)) return std::unexpected("invalid port after host");
  // Escapes in the host are only checked for form; the host keeps its escaped text.
  if (authority.find('%') != std::string_view::npos && !Unescape(authority)) return std::unexpected("invalid URL escape");
  url.host_ = authority;
  return url;
}

void ProxyUrl::SetUser(std::string username, std::string password) {
  user_ = std::move(username);
  password_ = std::move(password);
}

std::string ProxyUrl::Text(bool withPassword) const {
  if (scheme_.empty()) return rest_;
  if (!hierarchical_) return scheme_ + ":" + opaque_;
  std::string out = scheme_ + "://";
  if (user_) {
    out += EscapeUserInfo(*user_);
    if (password_ && withPassword) {
      out += ':';
      out += EscapeUserInfo(*password_);
    }
    out += "@";
  }
  return out + host_ + rest_;
}

std::string ProxyUrl::String() const { return Text(true); }

// An opaque address is redacted as text: "user:pw@host" parses as the scheme "user" with opaque
// "pw@host" and comes out as "user@host".
std::string ProxyUrl::Redacted() const { return hierarchical_ ? Text(false) : RedactUserInfo(Text(false)); }

std::string RedactUserInfo(std::string_view text) {
  // Without "//" the user information may follow the first ":" directly
  // ("user:password@host" reads as the scheme "user").
  const std::size_t slashes = text.find("://");
  const std::size_t start = slashes == std::string_view::npos ? 0 : slashes + 3;
  // Cut from the first ":" after the scheme to the last "@": this may take
  // more than the password when the text is malformed, never less.
  const std::size_t colon = text.find(':', start);
  const std::size_t at = text.rfind('@');
  if (colon == std::string_view::npos || at == std::string_view::npos || at < colon) return std::string(text);
  return std::string(text.substr(0, colon)) + std::string(text.substr(at));
}

}  // namespace client::config
