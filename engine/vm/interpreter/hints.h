#pragma once
// Hint handlers of Nock 11: the interpreter calls one before a hinted body runs
// and one after it. The product of a hint is always its body's product unless
// the before-body handler gives the product itself.
//
// Tags acted on: %memo (memo cache keyed on [subject body]), %fast (core
// registration), %bout (timing), %slog (printing a tank), %hela (printing the
// current trace) and the trace hints %hand, %hunk, %lose, %mean, %spot (mean
// stack entries). Any other tag only has its clue evaluated. %hela renders
// through the context's `mook`, and prints nothing where it has none.

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "vm/interpreter/error.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace vm::interpreter::hints {

inline constexpr uint64_t TAG_MEMO = 0x6f6d656d;
inline constexpr uint64_t TAG_FAST = 0x74736166;
inline constexpr uint64_t TAG_BOUT = 0x74756f62;
inline constexpr uint64_t TAG_SLOG = 0x676f6c73;
inline constexpr uint64_t TAG_HELA = 0x616c6568;
inline constexpr uint64_t TAG_HAND = 0x646e6168;
inline constexpr uint64_t TAG_HUNK = 0x6b6e7568;
inline constexpr uint64_t TAG_LOSE = 0x65736f6c;
inline constexpr uint64_t TAG_MEAN = 0x6e61656d;
inline constexpr uint64_t TAG_SPOT = 0x746f7073;

// For a dynamic %memo hint, before its clue runs: the cached product of
// [subject body], if any. None for every other tag.
std::optional<noun::Noun> memo_lookup(Context& context, noun::Noun subject, noun::Noun tag,
                                      noun::Noun body);

// Nothing (run the body), a product (the body does not run) or a failure.
std::optional<std::expected<noun::Noun, Error>> before_body(Context& context, noun::Noun subject,
                                                            noun::Noun tag,
                                                            std::optional<noun::Noun> clue,
                                                            noun::Noun body);

void after_body(Context& context, noun::Noun subject, noun::Noun tag,
                std::optional<noun::Noun> clue, noun::Noun body, noun::Noun product);

// An elapsed time as %bout prints it: the largest non-zero unit among s, ms, µs
// and ns, its fraction without trailing zeros ("1.5ms", "2s", "850ns").
std::string format_duration(std::chrono::nanoseconds elapsed);

}  // namespace vm::interpreter::hints
