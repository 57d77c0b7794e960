/*
 * Parses URL text into the Url fields and writes them back out. ParseUrl rejects control
 * characters, finds the scheme with SchemeEnd, and for the "//" form splits the authority at the
 * last "@" into user information (ReadUserInfo) and host and port (ReadHostPort), leaving path,
 * query and fragment in rest as written. Text rebuilds the string from those fields,
 * percent-encoding user name and password with EscapeUserInfo and putting brackets back around a
 * host that holds ":"; Redacted uses it without the password. Each reader returns its first fault
 * as a short message that never quotes the input.
 */
#include "utils/url.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <initializer_list>

namespace client::utils {
namespace {

// ASCII ranges only: bytes of 0x80 and above are never letters or digits, whatever the locale.
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsAlpha(c) || IsDigit(c); }

// The value of a hexadecimal digit; -1 for any other character.
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each "%" must be followed by two hexadecimal digits of either case: "%2F" gives "/", while a
// trailing "%2" or "%G0" fails; every other byte, "+" included, is copied as it is.
std::expected<std::string, std::string> PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // The bounds are checked before reading, so a "%" among the last two bytes gives -1 instead of
    // a read past the end.
    const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) return std::unexpected("invalid URL escape");
    out += static_cast<char>(high * 16 + low);
    // Together with the loop's own increment, this moves past the whole three-byte escape.
    i += 2;
  }
  return out;
}

// User names and passwords keep letters, digits, "-._~" and "$&+,;=";
// every other byte, ":" "@" "/" "?" included, is percent-encoded.
std::string EscapeUserInfo(std::string_view text) { return PercentEncode(text, "-._~$&+,;="); }

bool ValidUserInfo(std::string_view text) {
  // Both ":" and "@" are allowed because ParseUrl splits at the last "@" and ReadUserInfo at the
  // first ":", so "a@b:c:d" reads as the user "a@b" with the password "c:d".
  return std::ranges::all_of(text, [](char c) { return IsAlnum(c) || std::string_view("-._:~!$&'()*+,;=%@").contains(c); });
}

std::size_t SchemeEnd(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsAlpha(c)) continue;
    if (i > 0 && (IsDigit(c) || c == '+' || c == '-' || c == '.')) continue;
    return c == ':' ? i : std::string_view::npos;
  }
  return std::string_view::npos;
}

std::expected<void, std::string> ReadUserInfo(std::string_view info, Url& url) {
  if (!ValidUserInfo(info)) return std::unexpected("invalid userinfo");
  const std::size_t colon = info.find(':');
  auto user = PercentDecode(info.substr(0, colon));
  if (!user) return std::unexpected(user.error());
  url.user = std::move(*user);
  // Without a ":" the password stays unset, which differs from "user:", where it is set to an
  // empty string.
  if (colon == std::string_view::npos) return {};
  auto password = PercentDecode(info.substr(colon + 1));
  if (!password) return std::unexpected(password.error());
  url.password = std::move(*password);
  return {};
}

bool IsIpv6Address(std::string_view text) {
  in6_addr address{};
  // inet_pton needs a NUL-terminated string, hence the copy; it returns 1 only for a valid textual
  // IPv6 address.
  return inet_pton(AF_INET6, std::string(text).c_str(), &address) == 1;
}

// The cast keeps bytes of 0x80 and above, such as those of UTF-8 sequences, from counting as
// control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }
bool IsControlOrSpace(char c) { return IsControl(c) || c == ' '; }

// Empty, or the decimal value of a port: 1 to 65535, leading zeros allowed.
std::expected<void, std::string> CheckPort(std::string_view port) {
  if (!std::ranges::all_of(port, IsDigit)) return std::unexpected("invalid port after host");
  if (port.empty()) return {};
  // Strips the leading zeros, all of them in "000" (min keeps npos from overrunning), so "00080"
  // is checked as "80" and "0" becomes empty, which is out of range.
  port.remove_prefix(std::min(port.find_first_not_of('0'), port.size()));
  constexpr std::string_view kMaxPort = "65535";
  // Digit strings of equal length compare like their numbers, so "65536" fails; anything longer
  // than five digits fails on its length alone.
  const bool above = port.size() > kMaxPort.size() || (port.size() == kMaxPort.size() && port > kMaxPort);
  if (port.empty() || above) return std::unexpected("port out of range 1-65535");
  return {};
}

// "host[:port]" or "[IPv6][:port]".
std::expected<void, std::string> ReadHostPort(std::string_view authority, Url& url) {
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::unexpected("missing ']' in host");
    // The brackets are not kept in host; Text and HostPort add them back when the host holds ":".
    host = authority.substr(1, close - 1);
    if (!IsIpv6Address(host)) return std::unexpected("invalid IPv6 host");
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return std::unexpected("invalid port after host");
    if (!after.empty()) port = after.substr(1);
  } else {
    // The last ":" starts the port, so "a:b:80" leaves the host "a:b", which the next check
    // rejects as an unbracketed IPv6 address.
    if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    if (host.contains(':')) return std::unexpected("invalid port after host");
    if (host.find_first_of("[]") != std::string_view::npos) return std::unexpected("invalid character in host name");
  }
  if (auto checked = CheckPort(port); !checked) return checked;
  // Decoding serves only the check below, which catches an escaped space or control character such
  // as "%20"; host is stored as written.
  const auto decoded = PercentDecode(host);
  if (!decoded) return std::unexpected(decoded.error());
  if (std::ranges::any_of(*decoded, IsControlOrSpace)) return std::unexpected("invalid character in host name");
  url.host = host;
  url.port = port;
  return {};
}

// The schemes the client dials: an authority without a host names nothing.
bool NeedsHost(const std::string& scheme) {
  return std::ranges::any_of(std::initializer_list<const char*>{"ws", "wss", "http", "https"},
                             [&scheme](const char* dialed) { return strcasecmp(scheme.c_str(), dialed) == 0; });
}

std::string Text(const Url& url, bool withPassword) {
  // A path alone and the opaque form come back exactly as they were read; only the hierarchical
  // form is rebuilt.
  if (url.scheme.empty()) return url.rest;
  if (!url.hierarchical) return url.scheme + ":" + url.opaque;
  std::string out = url.scheme + "://";
  if (url.user) {
    out += EscapeUserInfo(*url.user);
    // An empty but present password still writes its ":", so "u:@h" comes back as "u:@h".
    if (url.password && withPassword) out += ':' + EscapeUserInfo(*url.password);
    out += '@';
  }
  out += url.host.contains(':') ? "[" + url.host + "]" : url.host;
  if (!url.port.empty()) out += ':' + url.port;
  return out + url.rest;
}

}  // namespace

std::string Url::PortOrDefault() const {
  if (!port.empty()) return port;
  return scheme == "https" || scheme == "wss" ? "443" : "80";
}

std::string Url::HostPort() const { return (host.contains(':') ? "[" + host + "]" : host) + ":" + PortOrDefault(); }

std::string Url::Target() const {
  // Cuts at the first "#" and adds a leading "/": a rest of "?q=1#top" gives "/?q=1", and an empty
  // rest gives "/".
  std::string target = rest.substr(0, rest.find('#'));
  if (!target.starts_with('/')) target.insert(0, 1, '/');
  return target;
}

std::string Url::String() const { return Text(*this, true); }

// Text that is not hierarchical can still hold credentials: "user:pw@host" reads as the scheme
// "user" with the opaque "pw@host", so RedactUserInfo turns it into "user@host".
std::string Url::Redacted() const { return hierarchical ? Text(*this, false) : RedactUserInfo(Text(*this, false)); }

std::expected<Url, std::string> ParseUrl(std::string_view text) {
  if (std::ranges::any_of(text, IsControl)) return std::unexpected("invalid control character in URL");
  // SchemeEnd gives 0 for a leading ":", which would otherwise produce an empty scheme, the mark
  // of a path alone.
  if (text.starts_with(':')) return std::unexpected("missing protocol scheme");
  Url url;
  const std::size_t schemeEnd = SchemeEnd(text);
  if (schemeEnd == std::string_view::npos) {
    // Without a valid scheme, a ":" in the first path segment is refused, as in "1a:b", while
    // "./1a:b" and "/x:y" pass.
    if (text.substr(0, text.find('/')).contains(':')) {
      return std::unexpected("first path segment in URL cannot contain colon");
    }
    url.rest = text;
    return url;
  }
  url.scheme = text.substr(0, schemeEnd);
  std::string_view rest = text.substr(schemeEnd + 1);
  if (!rest.starts_with("//")) {
    url.opaque = rest;
    return url;
  }
  url.hierarchical = true;
  rest.remove_prefix(2);
  const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, authorityEnd);
  url.rest = rest.substr(authorityEnd);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    if (auto read = ReadUserInfo(authority.substr(0, at), url); !read) return std::unexpected(read.error());
    authority.remove_prefix(at + 1);
  }
  if (auto read = ReadHostPort(authority, url); !read) return std::unexpected(read.error());
  if (url.host.empty() && NeedsHost(url.scheme)) return std::unexpected("missing host");
  return url;
}

std::string WithHttpScheme(std::string_view proxy) {
  // Without this prefix, ParseUrl would read "proxy.example:3128" as the scheme "proxy.example"
  // with the opaque part "3128".
  if (proxy.contains("://")) return std::string(proxy);
  return "http://" + std::string(proxy);
}

std::string PercentEncode(std::string_view text, std::string_view keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (IsAlnum(c) || keep.contains(c)) {
      out += c;
      continue;
    }
    // The cast makes the shifts see 0 to 255 rather than a negative char: a space gives "%20", and
    // the byte 0xE9 gives "%E9".
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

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

}  // namespace client::utils
