/*
 * Maps each Level to its row in kForms by the enum's numeric value, so the rows must stay in enum
 * order from panic (0) to trace (6).
 */
#include "logging/level.h"

#include <array>

namespace client::logging {
namespace {

struct LevelForms {
  std::string_view accepted;
  std::string_view plain;
  std::string_view tag;
  int colour;
};

constexpr std::array<LevelForms, 7> kForms{{
    {"panic", "panic", "PANI", 31},
    {"fatal", "fatal", "FATA", 31},
    {"error", "error", "ERRO", 31},
    {"warn", "warning", "WARN", 33},
    {"info", "info", "INFO", 36},
    {"debug", "debug", "DEBU", 37},
    {"trace", "trace", "TRAC", 37},
}};

}  // namespace

Level ParseLevel(std::string_view name) {
  for (std::size_t i = 0; i < kForms.size(); ++i) {
    // The row index is the level: "warn" gives 3, kWarn. Only the accepted form matches, so
    // "warning" falls through to info.
    if (kForms[i].accepted == name) return static_cast<Level>(i);
  }
  return kInfo;
}

// Indexes without a bound check: level must be one of the seven enum values.
std::string_view PlainName(Level level) { return kForms[level].plain; }
std::string_view ConsoleTag(Level level) { return kForms[level].tag; }
int ColourCode(Level level) { return kForms[level].colour; }

}  // namespace client::logging
