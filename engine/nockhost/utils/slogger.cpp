/*
 * Renders the tanks and cords given to the interpreter's print hook into log lines. slog flattens
 * a tank through render_tank, which pops Steps from an explicit work list that render_step
 * expands, open_group opening rose and palm groups and append_tape copying byte lists. The text
 * then goes through printable_text, newlines become spaces, and it is logged at a level chosen
 * from the priority; flog logs a cord at Info.
 */
#include "nockhost/utils/slogger.h"

#include <algorithm>
#include <span>
#include <vector>

#include "vm/panic.h"
#include "vm/utf8.h"

namespace nockhost::utils::slogger {
namespace {

using noun::error::HostError;
using vm::noun::Noun;
using Rendered = std::expected<void, HostError>;

// Tank tags: the letters as a cord, first letter in the low byte.
constexpr uint64_t LEAF = 0x6661'656c;
constexpr uint64_t ROSE = 0x6573'6f72;
constexpr uint64_t PALM = 0x6d6c'6170;

// Fetches the subnoun at tree address axis: 2 is the head, 3 the tail, 6 the head of the tail, 7
// the tail of the tail.
std::expected<Noun, HostError> at_axis(Noun noun, uint64_t axis) {
  const uint64_t word = axis;
  const auto part = noun.raw_slot(vm::bitslice::BitSlice(&word, 1));
  if (!part) return std::unexpected(HostError(part.error()));
  return *part;
}

// One step of rendering. The steps of a tank are pushed in reverse, so the
// work list renders depth first and left to right, as a recursion would,
// without using the native stack.
struct Step {
  enum class Kind : uint8_t { Tank, Tape, Items } kind;
  Noun noun;
  Noun separator;  // Items: the tape between two items
  bool first;      // Items: no separator before this one
};

Rendered append_tape_at(Noun noun, uint64_t axis, std::string& out) {
  const auto tape = at_axis(noun, axis);
  if (!tape) return std::unexpected(tape.error());
  return append_tape(*tape, out);
}

// A rose [p q r] writes q, then pushes its items separated by p and its
// closing r; a palm [p q r s] writes q and r, then pushes its items separated
// by p and its closing s.
Rendered open_group(Noun tank, bool palm, std::string& out, std::vector<Step>& work) {
  // In a tank [tag shape items], axis 6 is the shape and 7 the items; in a rose shape [p q r], 2
  // is p, 6 is q and 7 is r, and in a palm shape [p q r s], 14 is r and 15 is s.
  const auto shape = at_axis(tank, 6);
  if (!shape) return std::unexpected(shape.error());
  if (auto done = append_tape_at(*shape, 6, out); !done) return done;
  if (palm) {
    if (auto done = append_tape_at(*shape, 14, out); !done) return done;
  }
  const auto separator = at_axis(*shape, 2);
  if (!separator) return std::unexpected(separator.error());
  const auto closing = at_axis(*shape, palm ? 15 : 7);
  if (!closing) return std::unexpected(closing.error());
  const auto items = at_axis(tank, 7);
  if (!items) return std::unexpected(items.error());
  // The closing is pushed first so that it pops only after every item.
  work.push_back({Step::Kind::Tape, *closing, Noun(), false});
  work.push_back({Step::Kind::Items, *items, *separator, true});
  return {};
}

Rendered render_step(const Step& step, std::string& out, std::vector<Step>& work) {
  switch (step.kind) {
    case Step::Kind::Tape: return append_tape(step.noun, out);
    case Step::Kind::Items: {
      // The list ends at its first atom; its terminator is not checked.
      if (!step.noun.is_cell()) return {};
      const auto items = step.noun.as_cell_unchecked();
      // Pushed in reverse of output: the separator pops first, then the item, then the rest of the
      // list. Items [a b ~] with separator ", " thus render as a, ", ", b.
      work.push_back({Step::Kind::Items, items.tail(), step.separator, false});
      work.push_back({Step::Kind::Tank, items.head(), Noun(), false});
      if (!step.first) work.push_back({Step::Kind::Tape, step.separator, Noun(), false});
      return {};
    }
    case Step::Kind::Tank: break;
  }
  const Noun tank = step.noun;
  if (tank.is_atom()) {
    uint64_t scratch;
    out += vm::trace::significant_bytes(tank.as_atom_unchecked(), scratch);
    return {};
  }
  // The tag must be a direct atom; any tag other than the three below is a Bad tank error.
  const auto tag = tank.as_cell_unchecked().head().as_direct();
  if (!tag) return std::unexpected(HostError(tag.error()));
  switch (tag->data()) {
    case LEAF: return append_tape(tank.as_cell_unchecked().tail(), out);
    case ROSE: return open_group(tank, false, out, work);
    case PALM: return open_group(tank, true, out, work);
    default: return std::unexpected(HostError::unknown("Bad tank"));
  }
}

void emit(vm::log::Level level, std::string_view text) {
  if (!text.empty()) vm::log::emit(level, TARGET, text);
}

}  // namespace

// Priorities 1 to 3 map to Warn, Debug and Trace; any other value logs at Info.
vm::log::Level priority_level(uint64_t priority) {
  switch (priority) {
    case 1: return vm::log::Level::Warn;
    case 2: return vm::log::Level::Debug;
    case 3: return vm::log::Level::Trace;
    default: return vm::log::Level::Info;
  }
}

std::expected<void, HostError> append_tape(Noun tape, std::string& out) {
  Noun rest = tape;
  while (rest.is_cell()) rest = rest.as_cell_unchecked().tail();
  if (!rest.is_same(vm::noun::D(0))) {
    return std::unexpected(
        HostError(vm::interpreter::Error::deterministic(vm::interpreter::Mote::Exit, vm::noun::D(0))));
  }
  std::string bytes;
  // Each element must be a direct atom of at most 255, giving one byte; the bytes gather locally
  // and join out only on success, so any failure leaves out unchanged.
  for (rest = tape; rest.is_cell(); rest = rest.as_cell_unchecked().tail()) {
    const auto element = rest.as_cell_unchecked().head().as_direct();
    if (!element) return std::unexpected(HostError(element.error()));
    if (element->data() > 255) return std::unexpected(HostError::unknown("Bad tape"));
    bytes += static_cast<char>(element->data());
  }
  out += bytes;
  return {};
}

std::expected<void, HostError> render_tank(Noun tank, std::string& out, size_t max_bytes) {
  const auto too_long = [max_bytes] {
    return std::unexpected(HostError(HostError::Kind::ConversionError,
                                     noun::error::ConversionError{"text longer than " +
                                                            std::to_string(max_bytes) + " bytes"}));
  };
  std::vector<Step> work{{Step::Kind::Tank, tank, Noun(), false}};
  while (!work.empty()) {
    // Checked before each step, counting what out held on entry, so out may pass max_bytes by one
    // step's text; the check after the loop catches the last step.
    if (out.size() > max_bytes) return too_long();
    const Step step = work.back();
    work.pop_back();
    if (auto done = render_step(step, out, work); !done) return done;
  }
  if (out.size() > max_bytes) return too_long();
  return {};
}

std::string printable_text(std::string_view bytes) {
  const std::string text = vm::utf8::from_lossy(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  // NULs are trimmed from both ends of the decoded text only; inner NULs stay, and text that is
  // empty or all NUL gives an empty string.
  const size_t first = text.find_first_not_of('\0');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of('\0') - first + 1);
}

void HostSlogger::slog(vm::mem::NockStack&, uint64_t priority, Noun tank) {
  std::string rendered;
  if (const auto done = render_tank(tank, rendered); !done) {
    vm::log::emit(vm::log::Level::Error, TARGET, "Failed to slog tank: " + done.error().display());
    return;
  }
  std::string text = printable_text(rendered);
  // Newlines become spaces so each slog is one log line.
  std::replace(text.begin(), text.end(), '\n', ' ');
  emit(priority_level(priority), text);
}

void HostSlogger::flog(vm::mem::NockStack&, Noun cord) {
  const auto atom = cord.as_atom();
  if (!atom) vm::panic(std::string(vm::noun::error_name(atom.error())));
  uint64_t scratch;
  emit(vm::log::Level::Info, printable_text(vm::trace::significant_bytes(*atom, scratch)));
}

}  // namespace nockhost::utils::slogger
