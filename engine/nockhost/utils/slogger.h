#pragma once
// The kernel host's print hook. A %slog hint hands it a priority and a tank
// (Hoon's print tree); it renders the tank flat on one line and emits it as an
// event with the target "slogger" at the level the priority names. The VM's own
// messages arrive as ready-made cords through flog. It holds no state.

#include <cstdint>
#include <expected>
#include <limits>
#include <string>

#include "nockhost/noun/error.h"
#include "vm/interpreter.h"
#include "vm/log.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace nockhost::utils::slogger {

inline constexpr std::string_view TARGET = "slogger";

class HostSlogger final : public vm::interpreter::Slogger {
 public:
  // A tank that cannot be rendered becomes an ERROR event, never a failure.
  void slog(vm::mem::NockStack& stack, uint64_t priority, vm::noun::Noun tank) override;
  // Fatal (NotAtom) for a cell.
  void flog(vm::mem::NockStack& stack, vm::noun::Noun cord) override;
};

// 0 INFO, 1 WARN, 2 DEBUG, 3 TRACE, anything else INFO.
vm::log::Level priority_level(uint64_t priority);

// Appends the flat rendering of a tank: an atom as its bytes, [%leaf tape],
// [%rose [p q r] items] as q, the items separated by p, then r, and
// [%palm [p q r s] items] as q r, the items separated by p, then s. Stops
// with a ConversionError once the text passes `max_bytes`: a tank that shares
// its subtrees can stand for far more text than memory holds.
std::expected<void, noun::error::HostError> render_tank(
    vm::noun::Noun tank, std::string& out,
    size_t max_bytes = std::numeric_limits<size_t>::max());
// Appends a tape's bytes.
std::expected<void, noun::error::HostError> append_tape(vm::noun::Noun tape, std::string& out);

// The bytes as text, each invalid UTF-8 sequence replaced by U+FFFD, with
// the NULs at both ends removed.
std::string printable_text(std::string_view bytes);

}  // namespace nockhost::utils::slogger
