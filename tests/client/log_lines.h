#pragma once
// Reading log output in tests: a line's fields come in key order, so a test
// looks for a line that holds each part it expects.

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

namespace test_support {

// Whether one line of the text holds every part.
inline bool HasLine(const std::string& text, std::initializer_list<std::string_view> parts) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line(text.data() + at, end - at);
    if (std::ranges::all_of(parts, [&](std::string_view part) { return line.find(part) != line.npos; })) {
      return true;
    }
    at = end + 1;
  }
  return false;
}

// How many times the part appears in the text, overlaps counted.
inline std::size_t Occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != text.npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The last line that holds `from`, from there to the line's end; empty when
// no line holds it.
inline std::string LastLineFrom(const std::string& text, std::string_view from) {
  const std::size_t at = text.rfind(from);
  if (at == text.npos) return "";
  return text.substr(at, text.find('\n', at) - at);
}

}  // namespace test_support
