#pragma once
// Log levels: the number that CPrint takes, the names that the configuration
// accepts and the forms in which a line shows its level.

#include <cstdint>
#include <string_view>

namespace client::logging {

enum Level : std::uint32_t { kPanic = 0, kFatal = 1, kError = 2, kWarn = 3, kInfo = 4, kDebug = 5, kTrace = 6 };

// "panic" .. "trace", exact lower-case texts only; anything else is info.
Level ParseLevel(std::string_view name);
// The name written in plain lines ("warning" for kWarn).
std::string_view PlainName(Level level);
// The four-letter console tag ("WARN") and its colour code.
std::string_view ConsoleTag(Level level);
int ColourCode(Level level);

}  // namespace client::logging
