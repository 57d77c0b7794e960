#pragma once
// The client's leveled logging. Every line goes to standard output (coloured
// on a terminal) and, once Init has named a directory, to a daily log file.
// Lines at error level and above carry their three calling functions as the
// fields "f7", "f8" and "f9".

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "logging/level.h"
#include "logging/line_format.h"
#include "utils/value.h"

namespace client::logging {

// Raised by CPrint at panic level, after the line is written.
struct PanicError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Sets up the loggers: level by name ("info" for an unknown name), files in
// `path` (made absolute and created with mode 0700) named after `name`,
// kept 7 days or `retentionYears` years. An empty path logs to standard
// output only. A directory that can't be created ends the process (status 2).
// With `share` false the set-up line "Logger Configuration." reaches only the
// file.
void Init(std::string_view path, std::string_view name, std::string_view level, std::uint32_t retentionYears,
          bool share);

// Logs one line. Levels above 6 are logged as errors; fatal (1) exits with
// status 1 after writing and panic (0) throws PanicError. Later maps' keys
// replace earlier ones.
void CPrint(std::uint32_t level, std::string_view message, const utils::Map& fields = {});
void CPrint(std::uint32_t level, std::string_view message, std::span<const utils::Map> fields);

// Whether a line of this level is logged.
bool Enabled(std::uint32_t level);

// At the program's end, once nothing else logs: writes the lines that rate
// limits hold back, and waits for the clean-up of old log files that a file
// switch started. The loggers themselves live until the process ends, for
// threads that may still log.
void Finish();

// CPrint in two steps, for a line written later than it is made: the line
// as CPrint would write it, caller fields included, or nothing when its level
// is not logged; then the writing, which neither exits nor throws whatever
// the level.
std::optional<Entry> NewEntry(std::uint32_t level, std::string_view message, std::span<const utils::Map> fields);
void Write(const Entry& entry);

}  // namespace client::logging
