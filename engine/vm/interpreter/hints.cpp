/*
 * Carries out the side effects of Nock 11 hints around the evaluation of a hint's body.
 * before_body runs first: %bout evaluates and times the body itself, %hela prints the trace, trace
 * tags push [tag clue] onto the mean stack, and %slog prints a tank. after_body receives the
 * product: %memo caches it under [subject body], %fast registers it as a core in the cold state,
 * and trace tags pop their entry. memo_lookup answers a %memo hint from that cache.
 */
#include "vm/interpreter/hints.h"

#include <array>

#include "vm/flog.h"
#include "vm/interpreter.h"
#include "vm/jets/warm.h"
#include "vm/panic.h"

namespace vm::interpreter::hints {
namespace {

using noun::Cell;
using noun::D;
using noun::Noun;

constexpr uint64_t TAG_LEAF = 0x6661656c;

bool is_trace_tag(uint64_t tag) {
  return tag == TAG_HAND || tag == TAG_HUNK || tag == TAG_LOSE || tag == TAG_MEAN ||
         tag == TAG_SPOT;
}

// Without an installed slogger the tank is dropped.
void slog(Context& context, uint64_t priority, Noun tank) {
  if (context.slogger) context.slogger->slog(context.stack, priority, tank);
}

std::optional<Noun> slot(Noun noun, uint64_t axis) {
  const auto found = noun.raw_slot(noun::D(axis));
  return found ? std::optional<Noun>(*found) : std::nullopt;
}

// Lookup and insert build the same [subject body] key, so a cached product matches only an equal
// subject and body.
Noun memo_key(Context& context, Noun subject, Noun body) {
  return Cell::new_(context.stack, subject, body);
}

std::optional<std::expected<Noun, Error>> bout(Context& context, Noun subject, Noun body) {
  const auto start = std::chrono::steady_clock::now();
  // The body is evaluated here, so the caller receives its outcome instead of evaluating it again.
  // A failure is passed on without printing a time.
  auto product = interpret(context, subject, body);
  if (product) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    flog::flog(context, "took: ", format_duration(elapsed));
  }
  return product;
}

// Prints the current trace through the installed renderer, if there is one.
void hela(Context& context) {
  if (context.mook == nullptr) return;
  const Noun tone = Cell::new_(context.stack, D(2), mean_stack(context.stack));
  const auto toon = context.mook(context, tone, true);
  // Any renderer answer other than a cell headed by 2 prints nothing.
  if (!toon || !toon->is_cell() || toon->as_cell_unchecked().head().raw() != 2) return;
  Noun items = toon->as_cell_unchecked().tail();
  for (; items.is_cell(); items = items.as_cell_unchecked().tail()) {
    slog(context, 0, items.as_cell_unchecked().head());
  }
  // A proper list ends in atom 0; any other end is reported after the items already printed.
  if (items.raw() != 0) flog::flog(context, "serf: %hela: list ends without ~");
}

// The parent axis a %fast clue names: 0 for a root. Prints the invalid-root
// tank; none for a clue that registers nothing.
std::optional<Noun> fast_parent_axis(Context& context, Noun parent_formula) {
  // [11 hint formula] wrappers are peeled by taking axis 7, so a hinted parent formula yields the
  // same axis as a bare one.
  while (parent_formula.is_cell() && parent_formula.as_cell_unchecked().head().raw() == 11) {
    const auto inner = slot(parent_formula, 7);
    if (!inner) return std::nullopt;
    parent_formula = *inner;
  }
  if (!parent_formula.is_cell()) return std::nullopt;
  const Noun op = parent_formula.as_cell_unchecked().head();
  const Noun axis = parent_formula.as_cell_unchecked().tail();
  if (!op.is_direct() || !axis.is_atom()) return std::nullopt;
  // Any other opcode returns its tail as the axis, for example [0 3] gives 3. Only the constant [1
  // 0] marks a root, and [1 5] prints the invalid-root tank.
  if (op.raw() != 1) return axis;
  if (axis.is_indirect()) return std::nullopt;
  if (axis.raw() == 0) return axis;
  const Noun tape = noun::tape(context.stack, "serf: cold: register: invalid root parent axis");
  slog(context, 0, Cell::new_(context.stack, D(TAG_LEAF), tape));
  return std::nullopt;
}

void fast(Context& context, std::optional<Noun> clue, Noun core) {
  if (!clue) {
    flog::flog(context, "serf: cold: register: no clue for %fast");
    return;
  }
  // Axis 2 of the clue is the chum and axis 6 the parent formula; a clue lacking either is ignored
  // silently.
  const auto chum = slot(*clue, 2);
  const auto parent_formula = slot(*clue, 6);
  if (!chum || !parent_formula) return;
  const auto parent_axis = fast_parent_axis(context, *parent_formula);
  if (!parent_axis) return;
  const auto registered = context.cold.register_(context.stack, core, *parent_axis, *chum);
  // A true flag means the cold state changed, so warm is rebuilt from cold, hot and test_jets.
  if (registered) {
    if (*registered) {
      context.warm =
          jets::warm::Warm::init(context.stack, context.cold, context.hot, context.test_jets);
    }
    return;
  }
  if (registered.error() == jets::cold::RegisterError::ParentNotFound) {
    flog::flog(context, "serf: cold: register: could not match parent battery at given axis: ",
               *chum, " ", *parent_axis);
  } else {
    flog::flog(context, "serf: cold: register: bad clue formula: ", *clue);
  }
}

}  // namespace

std::optional<Noun> memo_lookup(Context& context, Noun subject, Noun tag, Noun body) {
  // A miss and any non-%memo tag both give none.
  if (tag.raw() != TAG_MEMO) return std::nullopt;
  Noun key = memo_key(context, subject, body);
  return context.cache.lookup(context.stack, &key);
}

std::optional<std::expected<Noun, Error>> before_body(Context& context, Noun subject, Noun tag,
                                                      std::optional<Noun> clue, Noun body) {
  if (!tag.is_direct()) return std::nullopt;
  const uint64_t code = tag.raw();
  // Only %bout returns a value. Every other tag returns none, leaving evaluation of the body to
  // the caller.
  if (code == TAG_BOUT) return bout(context, subject, body);
  if (code == TAG_HELA) {
    hela(context);
  } else if (is_trace_tag(code)) {
    // Without a clue nothing is pushed, matching after_body, which pops only when a clue is
    // present.
    if (clue) mean_push(context.stack, Cell::new_(context.stack, tag, *clue));
  } else if (code == TAG_SLOG && clue && clue->is_cell()) {
    const Cell pair = clue->as_cell_unchecked();
    // The clue is [priority tank], and it is printed only when the priority is a direct atom.
    if (pair.head().is_direct()) slog(context, pair.head().raw(), pair.tail());
  }
  return std::nullopt;
}

void after_body(Context& context, Noun subject, Noun tag, std::optional<Noun> clue, Noun body,
                Noun product) {
  if (!tag.is_direct()) return;
  const uint64_t code = tag.raw();
  if (code == TAG_MEMO) {
    Noun key = memo_key(context, subject, body);
    context.cache = context.cache.insert(context.stack, &key, product);
  } else if (code == TAG_FAST) {
    fast(context, clue, product);
  } else if (is_trace_tag(code) && clue) {
    // An empty mean stack means a push and its pop lost their pairing, and the process panics.
    if (!mean_pop(context.stack)) panic("serf: unexpected end of mean stack\r");
  }
}

// Chooses the largest unit that fits and appends the remainder with trailing zeros trimmed. For
// example, 1'500'000 ns gives 1.5ms, 2'000'000'000 gives 2s, and 999 gives 999ns.
std::string format_duration(std::chrono::nanoseconds elapsed) {
  struct Unit {
    uint64_t ns;
    int digits;
    const char* name;
  };
  static constexpr std::array<Unit, 4> UNITS = {{
      {1'000'000'000, 9, "s"},
      {1'000'000, 6, "ms"},
      {1'000, 3, "µs"},
      {1, 0, "ns"},
  }};
  // Negative durations are clamped to 0, which matches no unit and prints 0ns.
  const auto ns = static_cast<uint64_t>(std::max<int64_t>(elapsed.count(), 0));
  const Unit* unit = &UNITS.back();
  for (const Unit& candidate : UNITS) {
    if (ns >= candidate.ns) {
      unit = &candidate;
      break;
    }
  }
  std::string text = std::to_string(ns / unit->ns);
  if (const uint64_t rest = ns % unit->ns; rest != 0) {
    std::string fraction = std::to_string(rest);
    // Padding keeps the remainder's place value. For example, 1'000'050 ns leaves 50, which is
    // padded to 000050, trimmed to 00005, and printed as 1.00005ms.
    fraction.insert(0, unit->digits - fraction.size(), '0');
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  return text + unit->name;
}


}  // namespace vm::interpreter::hints
