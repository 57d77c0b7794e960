/*
 * Parses the log filter text into target directives and a default level, then decides per event
 * whether its level passes for its target. Parsing records refused pieces instead of failing.
 * Lookup takes the directive with the longest matching target prefix and falls back to the
 * default.
 */
#include "nockhost/kernel/boot/directive_filter.h"

#include <algorithm>
#include <cctype>
#include <ranges>

namespace nockhost::kernel::boot {
namespace {

using vm::log::Level;

// A level name in any case, or its number 0 (off) to 5 (trace). The outer
// optional is empty for a word that names no level.
std::optional<std::optional<Level>> parse_level(std::string_view text) {
  // Matching ignores case, so "WARN" and "Warn" both give Warn.
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "off" || lower == "0") return std::optional<Level>();
  if (lower == "error" || lower == "1") return Level::Error;
  if (lower == "warn" || lower == "2") return Level::Warn;
  if (lower == "info" || lower == "3") return Level::Info;
  if (lower == "debug" || lower == "4") return Level::Debug;
  if (lower == "trace" || lower == "5") return Level::Trace;
  return std::nullopt;
}

constexpr std::string_view BAD_LEVEL =
    "error parsing level filter: expected one of \"off\", \"error\", \"warn\", \"info\", \"debug\", "
    "\"trace\", or a number 0-5";

bool more_verbose(std::optional<Level> a, std::optional<Level> b) {
  if (!a) return false;
  return !b || static_cast<int>(*a) > static_cast<int>(*b);
}

}  // namespace

DirectiveFilter DirectiveFilter::parse(std::string_view text, std::vector<std::string>& refused) {
  DirectiveFilter filter;
  // Empty pieces, as in "warn,,debug", are skipped without a refusal.
  for (const auto piece : std::views::split(text, ',')) {
    const std::string_view directive(piece.begin(), piece.end());
    if (directive.empty()) continue;
    const auto refuse = [&](std::string_view reason) {
      refused.push_back("ignoring `" + std::string(directive) + "`: " + std::string(reason));
    };
    if (directive.find_first_of("[]{}") != std::string_view::npos) {
      refuse("span filters are not supported");
      continue;
    }
    const size_t equals = directive.find('=');
    if (equals == std::string_view::npos) {
      if (const auto level = parse_level(directive)) {
        // A later level-only directive replaces an earlier one.
        filter.default_ = *level;
      } else {
        // Trace is the most verbose level, so a bare target lets every event for it through.
        filter.targets_.push_back({std::string(directive), Level::Trace});
      }
      continue;
    }
    const std::string_view target = directive.substr(0, equals);
    const auto level = parse_level(directive.substr(equals + 1));
    if (target.empty()) {
      refuse("a directive with \"=\" needs a target before it");
    } else if (!level) {
      refuse(BAD_LEVEL);
    } else {
      filter.targets_.push_back({std::string(target), *level});
    }
  }
  // Refused directives count as absent, so a text like "[x]" alone also ends with Error.
  if (!filter.default_ && filter.targets_.empty()) filter.default_ = Level::Error;
  return filter;
}

std::optional<Level> DirectiveFilter::level_for(std::string_view target) const {
  const Directive* best = nullptr;
  for (const Directive& directive : targets_) {
    // Matching is a plain string prefix, so "vm" also matches "vmx". With >=, a later directive of
    // equal length wins. For vm=debug and vm::jets=warn, vm::jets::cold gets warn.
    if (target.starts_with(directive.target) && (!best || directive.target.size() >= best->target.size())) {
      best = &directive;
    }
  }
  if (best) return best->level;
  // An unset default and an explicit off both give none, which enabled treats as disabled.
  return default_.value_or(std::nullopt);
}

bool DirectiveFilter::enabled(Level level, std::string_view target) const {
  const auto allowed = level_for(target);
  // A level passes when its value is at most the allowed one's, the same order more_verbose uses.
  return allowed && static_cast<int>(level) <= static_cast<int>(*allowed);
}

std::optional<Level> DirectiveFilter::max_level() const {
  // Starting from the default, a default of off with no target directives gives none.
  std::optional<Level> most = default_.value_or(std::nullopt);
  for (const Directive& directive : targets_) {
    if (more_verbose(directive.level, most)) most = directive.level;
  }
  return most;
}

}  // namespace nockhost::kernel::boot
