/*
 * Turns a log Entry into one text line, either in the plain key=value form or the coloured
 * terminal form. Control and invisible characters are escaped, so that a message or field can
 * neither break the line nor hide text. Long texts are cut by Shortened before they are escaped or
 * quoted. Fields named time, level or msg are renamed, and timestamps use the local time zone
 * through localtime_r.
 */
#include "logging/line_format.h"

#include <ctime>
#include <cstdio>

#include "utils/utf8.h"

namespace client::logging {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// C1 controls, line and paragraph separators, and the invisible format
// characters that reorder or hide text on a terminal.
bool IsInvisible(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
         (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF;
}

// Named C escapes for the usual controls; any other byte becomes two lower-case hex digits, e.g.
// 0x1b gives \x1b.
void AppendByteEscape(std::string& out, unsigned char b) {
  switch (b) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: out += "\\x"; out += kHex[b >> 4]; out += kHex[b & 15];
  }
}

void AppendEscaped(std::string& out, std::string_view text, bool quoted) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // ASCII is handled a byte at a time: controls and DEL are escaped, and in quoted mode a quote
    // or backslash gets a leading backslash.
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F) {
        AppendByteEscape(out, b);
      } else {
        if (quoted && (b == '"' || b == '\\')) out += '\\';
        out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = utils::DecodeUtf8(text, i, cp);
    // A byte that starts no valid UTF-8 sequence is escaped alone and decoding resumes at the next
    // byte, so one bad byte does not swallow the ones after it.
    if (len == 0) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      ++i;
      continue;
    }
    if (IsInvisible(cp)) {
      char buf[12];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
      out += buf;
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
}

bool IsBareChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '/' || c == '@' || c == '^' || c == '+';
}

std::size_t CodePoints(std::string_view text) {
  std::size_t n = 0;
  // Counts the bytes that are not continuation bytes (10xxxxxx), so a two-byte "é" counts as one.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// A field named like one of the fixed keys is written as fields.<key>.
std::string FieldKey(const std::string& key) {
  return key == "time" || key == "level" || key == "msg" ? "fields." + key : key;
}

utils::Entries RenamedFields(const utils::Entries& fields) {
  utils::Entries out;
  for (const auto& [key, value] : fields) out[FieldKey(key)] = value;
  return out;
}

std::tm LocalTm(std::chrono::system_clock::time_point time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

std::string ConsoleTime(std::chrono::system_clock::time_point time) {
  const std::tm tm = LocalTm(time);
  char buf[32];
  // strftime returns 0 when the buffer is too small, which would give an empty string; 32 bytes
  // holds the 19-character form.
  return std::string(buf, std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm));
}

std::string Rfc3339Time(std::chrono::system_clock::time_point time) {
  const std::tm tm = LocalTm(time);
  char buf[32];
  std::string out(buf, std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm));
  // tm_gmtoff is in seconds east of UTC. Example: 28800 gives 480 minutes and "+08:00". Leftover
  // seconds are dropped.
  const long offset = tm.tm_gmtoff;
  if (offset == 0) return out + "Z";
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return out + zone;
}

std::string Shortened(std::string_view text) {
  if (text.size() <= kMaxTextBytes) return std::string(text);
  std::size_t cut = kMaxTextBytes;
  // Back over the continuation bytes of a sequence that the cut would split
  // (at most three in UTF-8).
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) --cut;
  // The result exceeds kMaxTextBytes by the suffix, which states the original size in bytes.
  return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text, false);
  return out;
}

std::string QuoteIfNeeded(std::string_view value) {
  bool bare = true;
  // An empty value stays bare and is written as nothing after "=".
  for (char c : value) bare = bare && IsBareChar(c);
  if (bare) return std::string(value);
  std::string out = "\"";
  AppendEscaped(out, value, true);
  return out + "\"";
}

std::string FormatPlain(const Entry& entry, std::string_view timestamp) {
  std::string out = "time=" + QuoteIfNeeded(timestamp) + " level=" + std::string(PlainName(entry.level));
  // An empty message leaves out the msg key entirely.
  if (!entry.message.empty()) out += " msg=" + QuoteIfNeeded(Shortened(entry.message));
  for (const auto& [key, value] : RenamedFields(entry.fields)) {
    out += ' ' + key + '=' + QuoteIfNeeded(Shortened(utils::ToString(value)));
  }
  return out + '\n';
}

std::string FormatTerminal(const Entry& entry, std::string_view timestamp) {
  const int colour = ColourCode(entry.level);
  std::string message = EscapeControls(Shortened(entry.message));
  // Pads the escaped message to 44 code points so that fields line up; a longer message gets no
  // padding.
  message.append(44 - std::min<std::size_t>(44, CodePoints(message)), ' ');
  const std::string on = "\x1b[" + std::to_string(colour) + "m";
  const std::string off = "\x1b[0m";
  std::string out = on + std::string(ConsoleTag(entry.level)) + off + "[" + std::string(timestamp) + "] " + message + " ";
  for (const auto& [key, value] : RenamedFields(entry.fields)) {
    // Only the key is coloured; values are quoted as in the plain form.
    out += " " + on + key + off + "=" + QuoteIfNeeded(Shortened(utils::ToString(value)));
  }
  return out + '\n';
}

}  // namespace client::logging
