/*
 * Tests how crash classes map to their term atoms and display names, and how each kind of Error
 * renders in plain and alternate (multi-line) debug form.
 */
#include "vm/interpreter/error.h"

#include <gtest/gtest.h>

#include "vm/mem.h"

namespace vm::interpreter {
namespace {

using noun::Cell;
using noun::D;
using noun::Noun;

TEST(InterpreterError, CrashClassesAreTheirHoonTerms) {
  const struct {
    Mote mote;
    std::string_view term;
    std::string_view name;
  } cases[] = {
      {Mote::Exit, "exit", "Exit"}, {Mote::Fail, "fail", "Fail"}, {Mote::Intr, "intr", "Intr"},
      {Mote::Jest, "jest", "Jest"}, {Mote::Meme, "meme", "Meme"},
  };
  for (const auto& c : cases) {
    uint64_t cord = 0;
    // Builds the little-endian atom of the term by reading its characters from last to first, so
    // the first character lands in the lowest byte: "ab" would give 0x6261.
    for (size_t i = c.term.size(); i-- > 0;) cord = (cord << 8) | static_cast<uint8_t>(c.term[i]);
    EXPECT_EQ(mote_atom(c.mote).data(), cord) << c.term;
    EXPECT_EQ(mote_name(c.mote), c.name);
  }
}

TEST(InterpreterError, RendersInTupleForm) {
  // A small stack, enough to allocate the one pair cell that the error cases share.
  mem::NockStack stack(1 << 12, 0);
  const Noun pair = Cell::new_(stack, D(1), D(2));
  const struct {
    Error error;
    std::string_view plain;
    std::string_view alternate;
  } cases[] = {
      {Error::deterministic(Mote::Exit, D(0)), "Deterministic(Exit, 0)",
       "Deterministic(\n    Exit,\n    0,\n)"},
      {Error::non_deterministic(Mote::Intr, pair), "NonDeterministic(Intr, [1, 2])",
       "NonDeterministic(\n    Intr,\n    [1, 2],\n)"},
      {Error::scry_blocked(pair), "ScryBlocked([1, 2])", "ScryBlocked(\n    [1, 2],\n)"},
      {Error::scry_crashed(D(0)), "ScryCrashed(0)", "ScryCrashed(\n    0,\n)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(debug_string(c.error), c.plain);
    EXPECT_EQ(debug_string(c.error, true), c.alternate);
  }
}

}  // namespace
}  // namespace vm::interpreter
