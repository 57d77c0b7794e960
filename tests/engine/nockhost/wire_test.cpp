/*
 * Tests wire_noun, which turns a source name, a number and a list of text or number tags into a
 * null-terminated tuple of atoms.
 */
#include "nockhost/app/wire.h"

#include <gtest/gtest.h>

#include "vm/unifying_equality.h"

namespace nockhost::app::wire {
namespace {

using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

struct WireTest : ::testing::Test {
  vm::mem::NockStack stack{uint64_t{1} << 16, 0};
  bool equal(Noun a, Noun b) { return vm::unifying_equality::unifying_equality(stack, &a, &b); }
};

TEST_F(WireTest, WireNouns) {
  const Noun candidate = wire_noun(stack, {"miner", 1, {WireTag::text("candidate")}});
  EXPECT_TRUE(equal(candidate, Cell::new_tuple(stack, {D(0x72656e696d), D(1), text_atom(stack, "candidate"), D(0)})));
  // Axis 14 of [a b c d] is c: 3 is [b c d], 7 is [c d] and 14 its head, so this is the candidate
  // tag.
  const Noun tag = *candidate.raw_slot(D(14));
  ASSERT_TRUE(tag.is_indirect());
  // Nine bytes do not fit one 64-bit word, so the tag is an indirect atom of two words.
  EXPECT_EQ(tag.as_indirect_unchecked().size(), 2u);
  EXPECT_TRUE(equal(wire_noun(stack, {"src", 7, {}}), Cell::new_tuple(stack, {text_atom(stack, "src"), D(7), D(0)})));
  // Empty texts become 0, and the number tag stays a plain atom.
  EXPECT_TRUE(equal(wire_noun(stack, {"", 0, {WireTag::text(""), WireTag::number(9)}}),
                    Cell::new_tuple(stack, {D(0), D(0), D(0), D(9), D(0)})));
}

}  // namespace
}  // namespace nockhost::app::wire
