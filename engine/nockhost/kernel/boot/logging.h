#pragma once
// The engine's log output. Until init_default_tracing runs, every event goes
// nowhere and costs one check; after it, each event that passes the directive
// filter becomes one line on standard output, in one of two formats:
//
//   compact  ESC[32mI ESC[0m ESC[38;5;246m(14:03:07) ESC[0m ESC[3;90m[no] kernel::form ESC[0m: text
//            (the level letter in its colour, the local time, the short target;
//            kernel print output, target "slogger", shows its text in the
//            level's colour instead of a target)
//   default  2026-12-14T14:03:07.123456Z  INFO span{message}: nockhost::kernel::form: text
//
// Each line is built in a buffer of the emitting thread and written with one
// call under a lock, so lines of different threads never interleave.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "vm/log.h"

namespace nockhost::kernel::boot {

// What the set-up reads of the boot options: the colour choice (0 and 1 on,
// 2 off).
struct BootOptions {
  uint8_t color = 0;
};

// The variable holding the filter directives (default "info").
inline constexpr const char* LOG_DIRECTIVES_VARIABLE = "NOCK_LOG";
// Set (even empty) to force the compact format.
inline constexpr const char* MINIMAL_LOG_FORMAT_VARIABLE = "MINIMAL_LOG_FORMAT";

// Installs the subscriber: the compact format when MINIMAL_LOG_FORMAT is set
// or NOCK_LOG is not, the default format otherwise; directives from NOCK_LOG,
// or "info". Refused directives are reported on standard error. Once per
// process: a second call is fatal.
void init_default_tracing(const BootOptions& options);

// The compact line format.
struct MinimalFormatter {
  // Appends the line of `event` at local time `time` to `line`. The escape
  // sequences are written whatever `colour` says; it governs only the styling
  // of fields other than the message, which events here do not carry.
  static void format_event(std::string& line, bool colour, const vm::log::Event& event, const std::tm& time);
};

// Appends the default-format line of `event` at `time`; `spans` is the chain
// of open spans, already rendered.
void format_default_event(std::string& line, bool colour, const vm::log::Event& event,
                          std::chrono::system_clock::time_point time, std::string_view spans);

// "vm::interpreter" gives "interpreter", "nockhost::kernel::form" gives
// "[no] kernel::form", a target without "::" stays whole.
std::string short_target(std::string_view target);

}  // namespace nockhost::kernel::boot
