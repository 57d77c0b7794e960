#pragma once
// The log filter: comma-separated directives, each a level ("warn"), a target
// ("nockhost::noun", meaning every level) or both ("vm::jets=debug"). An event
// passes when its level is within the level of the directive with the longest
// target that begins its target, or else of the last level-only directive.
// With no directive at all only errors pass; with target directives alone, the
// other targets are off.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vm/log.h"

namespace nockhost::kernel::boot {

class DirectiveFilter {
 public:
  // Directives that do not parse are skipped; each lands in `refused` as
  // "ignoring `directive`: reason".
  static DirectiveFilter parse(std::string_view text, std::vector<std::string>& refused);

  bool enabled(vm::log::Level level, std::string_view target) const;
  // The most verbose level any directive enables; none when all are off.
  std::optional<vm::log::Level> max_level() const;

 private:
  struct Directive {
    std::string target;
    std::optional<vm::log::Level> level;  // none: off
  };
  std::optional<vm::log::Level> level_for(std::string_view target) const;

  std::vector<Directive> targets_;
  std::optional<std::optional<vm::log::Level>> default_;
};

}  // namespace nockhost::kernel::boot
