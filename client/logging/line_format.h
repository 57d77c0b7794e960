#pragma once
// The two forms of a log line: plain key=value pairs (the file, and standard
// output when it is not a terminal) and the coloured terminal form.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "logging/level.h"
#include "utils/value.h"

namespace client::logging {

struct Entry {
  std::chrono::system_clock::time_point time;
  Level level = kInfo;
  std::string message;
  utils::Entries fields;
};

// "2006-01-02 15:04:05" in local time.
std::string ConsoleTime(std::chrono::system_clock::time_point time);
// RFC 3339 in local time with its offset ("Z" when the offset is zero).
std::string Rfc3339Time(std::chrono::system_clock::time_point time);

// time=.. level=.. msg=.. then the fields by key; a newline at the end.
std::string FormatPlain(const Entry& entry, std::string_view timestamp);
// Tag in colour, [timestamp], the message padded to 44 characters, then the
// fields with their keys in colour; a newline at the end.
std::string FormatTerminal(const Entry& entry, std::string_view timestamp);

// Texts in a line, the message and every field's value, are cut to at most
// this many bytes, so that text from outside cannot make a line long.
inline constexpr std::size_t kMaxTextBytes = 256;

// The text, or its first kMaxTextBytes bytes at most (not splitting a UTF-8
// sequence), then "... (<size> bytes)".
std::string Shortened(std::string_view text);

// The value bare when it holds only letters, digits and "-._/@^+" (or is
// empty), else double-quoted with every control character escaped.
std::string QuoteIfNeeded(std::string_view value);
// Control characters and ill-formed UTF-8 escaped (\n, \x1b, \u0085), so
// that text from outside cannot steer a terminal.
std::string EscapeControls(std::string_view text);

}  // namespace client::logging
