/*
 * Checks the noun layer: how raw words are classified as direct atoms, indirect atoms, cells or
 * forwarding words, and the checked views and error values for each kind. It also covers byte and
 * word constructors, normalisation to the smallest form, axis walks, tuple and tape builders, and
 * debug rendering. Each fixture test allocates on its own NockStack. Its indirect() helper copies
 * words in without normalising, so tests can hand-build atoms with trailing zero words or values
 * that would fit in a direct atom.
 */
#include "vm/noun.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "vm/mem.h"

namespace vm::noun {
namespace {

using mem::NockStack;

// D(DIRECT_MAX) has a bit size of 63 and D(TWO_63) panics, so this is the smallest value that
// forces an indirect atom.
constexpr uint64_t TWO_63 = uint64_t{1} << 63;

struct Fixture : ::testing::Test {
  NockStack stack{1 << 20, 0};
  // Trailing zero words are kept, so {5, 0, 0} has size 3 until normalize_as_atom trims it.
  IndirectAtom indirect(std::vector<uint64_t> words) {
    auto [atom, data] = IndirectAtom::new_zeroed(stack, words.size());
    std::copy(words.begin(), words.end(), data);
    return atom;
  }
};

using NounTest = Fixture;

TEST_F(NounTest, TagTestsClassifyEveryKind) {
  const Cell cell = Cell::new_(stack, D(1), D(2));
  const IndirectAtom big = IndirectAtom::new_from_u64(stack, TWO_63);
  struct Case {
    Noun noun;
    bool direct, indirect, cell, atom, allocated;
  };
  // A word carrying only FORWARDING_TAG is neither atom nor cell nor allocated, so every predicate
  // must be false for it.
  const Case cases[] = {
      {D(0), true, false, false, true, false},
      {D(DIRECT_MAX), true, false, false, true, false},
      {big, false, true, false, true, true},
      {cell, false, false, true, false, true},
      {Noun::from_raw(FORWARDING_TAG | 1), false, false, false, false, false},
  };
  for (const Case& c : cases) {
    // Tags each failure with the noun's raw word, since the loop body is shared by all cases.
    SCOPED_TRACE(c.noun.raw());
    EXPECT_EQ(c.noun.is_direct(), c.direct);
    EXPECT_EQ(c.noun.is_indirect(), c.indirect);
    EXPECT_EQ(c.noun.is_cell(), c.cell);
    EXPECT_EQ(c.noun.is_atom(), c.atom);
    EXPECT_EQ(c.noun.is_allocated(), c.allocated);
    // The optional views must succeed exactly when the matching predicate is true.
    EXPECT_EQ(c.noun.as_cell().has_value(), c.cell);
    EXPECT_EQ(c.noun.as_atom().has_value(), c.atom);
  }
}

TEST_F(NounTest, ViewConversionsReportTheirErrors) {
  const Noun cell = Cell::new_(stack, D(1), D(2));
  // Each conversion is handed a noun of the wrong kind, and its error must name the kind it
  // wanted.
  EXPECT_EQ(D(5).as_noun().as_cell().error(), Error::NotCell);
  EXPECT_EQ(cell.as_atom().error(), Error::NotAtom);
  EXPECT_EQ(D(5).as_noun().as_allocated().error(), Error::NotAllocated);
  EXPECT_EQ(cell.as_direct().error(), Error::NotDirectAtom);
  EXPECT_EQ(D(5).as_noun().as_indirect().error(), Error::NotIndirectAtom);
}

TEST(NounErrorTest, DisplayAndDebugTexts) {
  struct Case {
    Error error;
    std::string_view text, name;
  };
  const Case cases[] = {
      {Error::NotAllocated, "not an allocated noun", "NotAllocated"},
      {Error::NotAtom, "not an atom", "NotAtom"},
      {Error::NotCell, "not a cell", "NotCell"},
      {Error::NotDirectAtom, "not a direct atom", "NotDirectAtom"},
      {Error::NotIndirectAtom, "not an indirect atom", "NotIndirectAtom"},
      {Error::NotRepresentable, "unrepresentable value", "NotRepresentable"},
  };
  for (const Case& c : cases) {
    // error_text gives the human message and error_name the enumerator's spelling.
    EXPECT_EQ(error_text(c.error), c.text);
    EXPECT_EQ(error_name(c.error), c.name);
  }
}

TEST(DirectAtomTest, DirectMaxIsTheLargestDirectValue) {
  EXPECT_EQ(D(DIRECT_MAX).data(), DIRECT_MAX);
  // The failure is a catchable Panic. Its what() frames the message with this file's path and line
  // and a git sha suffix.
  try {
    D(TWO_63);
    FAIL() << "D(2^63) must be fatal";
  } catch (const Panic& e) {
    EXPECT_EQ(e.message(), "Number is greater than DIRECT_MAX");
    EXPECT_TRUE(std::string(e.what()).starts_with(
        "Panicked with Number is greater than DIRECT_MAX at tests/engine/vm/noun_test.cpp:"));
    EXPECT_TRUE(std::string(e.what()).ends_with(" (git sha: unknown)"));
  }
}

TEST(DirectAtomTest, BitSize) {
  // Bit size is the position of the highest set bit plus one, so 255 gives 8 and 0 gives 0.
  const std::pair<uint64_t, uint64_t> cases[] = {{0, 0}, {1, 1}, {255, 8}, {DIRECT_MAX, 63}};
  for (auto [value, bits] : cases) EXPECT_EQ(D(value).bit_size(), bits) << value;
}

TEST_F(NounTest, ByteConstructorsKeepNormalForm) {
  // The ninth byte is zero, so the result trims to one word. Bytes are little-endian, so byte 0
  // becomes the low byte: 0x8007060504030201.
  const std::array<uint8_t, 9> nine = {1, 2, 3, 4, 5, 6, 7, 0x80, 0};
  const IndirectAtom trimmed = IndirectAtom::new_from_le_bytes(stack, nine);
  EXPECT_EQ(trimmed.size(), 1u);
  EXPECT_EQ(trimmed.data()[0], 0x8007060504030201u);

  const std::array<uint8_t, 9> small = {1, 2, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(IndirectAtom::new_from_le_bytes(stack, small).size(), 1u);
  // Only Atom::from_le_bytes demotes: 0x01, 0x02 is 0x201, which fits a direct atom.
  const Atom direct = Atom::from_le_bytes(stack, small);
  ASSERT_TRUE(direct.is_direct());
  EXPECT_EQ(direct.as_noun().raw(), 0x201u);

  // Byte 9 is bit 8 of word 1, so 7 becomes 0x700 there.
  const std::array<uint8_t, 10> two_words = {0, 0, 0, 0, 0, 0, 0, 0, 0, 7};
  const Atom wide = Atom::from_le_bytes(stack, two_words);
  ASSERT_TRUE(wide.is_indirect());
  EXPECT_EQ(wide.size(), 2u);
  EXPECT_EQ(wide.as_indirect()->data()[1], 0x700u);

  EXPECT_EQ(Atom::from_le_bytes(stack, {}).as_noun().raw(), 0u);
}

TEST_F(NounTest, NormalizeTrimsAndDemotes) {
  // Normalising drops trailing zero words, then demotes the atom to direct if it fits.
  const Atom five = indirect({5, 0, 0}).normalize_as_atom();
  ASSERT_TRUE(five.is_direct());
  EXPECT_EQ(five.as_noun().raw(), 5u);

  // 2^63 exceeds DIRECT_MAX, so the atom stays indirect but shrinks to one word.
  const Atom big = indirect({TWO_63, 0, 0}).normalize_as_atom();
  ASSERT_TRUE(big.is_indirect());
  EXPECT_EQ(big.size(), 1u);
  EXPECT_EQ(big.as_indirect()->data()[0], TWO_63);

  EXPECT_EQ(indirect({0, 0, 0}).normalize_as_atom().as_noun().raw(), 0u);
  // After the trailing zero is dropped, the top word 2 is nonzero, so two words remain.
  EXPECT_EQ(indirect({1, 2, 0}).normalize_as_atom().size(), 2u);
}

// Builders asked for no words (a result of length 0) still make a well-formed
// atom: one data word, normalised to the direct atom 0.
TEST_F(NounTest, EmptyBuildersMakeTheAtomZero) {
  const IndirectAtom zeroed = IndirectAtom::new_zeroed(stack, 0).first;
  const IndirectAtom from_bytes = IndirectAtom::new_from_le_bytes(stack, {});
  for (const IndirectAtom atom : {zeroed, from_bytes}) {
    EXPECT_EQ(atom.size(), 1u);
    EXPECT_EQ(Atom(atom).as_u64_pair().value(), std::make_pair(uint64_t{0}, uint64_t{0}));
    const Atom normal = atom.normalize_as_atom();
    ASSERT_TRUE(normal.is_direct());
    EXPECT_EQ(normal.as_noun().raw(), 0u);
  }
}

TEST_F(NounTest, ZeroedBitsliceBuilderWritesBitsLeastSignificantFirst) {
  // Two words give 128 bits. Bit 64 is set then cleared, and bit 70 is bit 6 of word 1, hence 0x40
  // there and 70 as the highest one.
  auto [atom, bits] = IndirectAtom::new_zeroed_bitslice(stack, 2);
  EXPECT_EQ(bits.size(), 128u);
  bits.set(0, true);
  bits.set(64, true);
  bits.set(64, false);
  bits.set(70, true);
  const Atom normal = atom.normalize_as_atom();
  EXPECT_EQ(normal.size(), 2u);
  EXPECT_EQ(normal.as_bitslice().highest_one(), 70u);
  EXPECT_TRUE(normal.as_bitslice()[0]);
  EXPECT_EQ(normal.as_indirect()->data()[1], 0x40u);
}

TEST_F(NounTest, OversizedAtomsAreFatalBeforeAllocating) {
  const uint64_t alloc_before = stack.alloc_offset();
  // The size check must throw before anything is allocated, which is why alloc_offset is compared.
  EXPECT_THROW(IndirectAtom::new_zeroed(stack, bitslice::MAX_WORDS + 1), Panic);
  EXPECT_EQ(stack.alloc_offset(), alloc_before);
}

TEST_F(NounTest, BigEndianBytes) {
  const std::vector<uint8_t> one = {0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(Atom(D(1)).to_be_bytes(), one);
  const std::vector<uint8_t> two_words = {0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1};
  // Each word becomes 8 big-endian bytes, most significant word first, so word 1 (2) precedes word
  // 0 (1).
  EXPECT_EQ(Atom(indirect({1, 2})).to_be_bytes(), two_words);
}

TEST_F(NounTest, U64PairAndU64) {
  // The pair is (low word, high word). as_u64_pair fails past two words and as_u64 past one.
  EXPECT_EQ(Atom(D(7)).as_u64_pair().value(), std::make_pair(uint64_t{7}, uint64_t{0}));
  EXPECT_EQ(Atom(indirect({TWO_63})).as_u64_pair().value(), std::make_pair(TWO_63, uint64_t{0}));
  EXPECT_EQ(Atom(indirect({1, 2})).as_u64_pair().value(), std::make_pair(uint64_t{1}, uint64_t{2}));
  EXPECT_EQ(Atom(indirect({1, 2, 3})).as_u64_pair().error(), Error::NotRepresentable);
  EXPECT_EQ(Atom(indirect({TWO_63})).as_u64().value(), TWO_63);
  EXPECT_EQ(Atom(indirect({1, 2})).as_u64().error(), Error::NotRepresentable);
}

// Axis 1 is the noun itself, 2n the head of axis n and 2n+1 its tail. In [1 [2 3]], 6 is the head
// of the tail (2) and 7 its tail (3).
TEST_F(NounTest, AxisWalk) {
  const Noun one_two_three = Cell::new_tuple(stack, {D(1), D(2), D(3)});
  const Noun one_two = Cell::new_(stack, D(1), D(2));
  struct Case {
    Noun noun;
    uint64_t axis;
    Result<Noun> expected;
  };
  // Axis 0 reports NotRepresentable on a cell but NotCell on an atom. On [1 2], axis 6 fails
  // because the tail 2 is an atom.
  const Case cases[] = {
      {D(9), 1, D(9)},
      {one_two_three, 1, one_two_three},
      {D(9), 2, std::unexpected(Error::NotCell)},
      {one_two_three, 0, std::unexpected(Error::NotRepresentable)},
      {D(9), 0, std::unexpected(Error::NotCell)},
      {one_two_three, 2, D(1)},
      {one_two_three, 6, D(2)},
      {one_two_three, 7, D(3)},
      {one_two, 6, std::unexpected(Error::NotCell)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axis);
    const Atom axis = D(c.axis);
    const Result<Noun> got = c.noun.raw_slot(axis);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_TRUE(got->is_same(*c.expected));
    } else {
      EXPECT_EQ(got.error(), c.expected.error());
    }
  }
}

TEST_F(NounTest, AxisWalkTakesIndirectAxes) {
  const Noun pair = Cell::new_(stack, D(1), D(2));
  // Axis 2^64+3: the bit below the top one is 0, so the walk takes the head 1, and its next step
  // finds an atom.
  EXPECT_EQ(pair.raw_slot(Atom(indirect({3, 1}))).error(), Error::NotCell);
  // Axis 2^64 on a noun 64 heads deep.
  Noun deep = D(42);
  // 2^64 is a 1 followed by 64 zeros, so the walk takes 64 head steps and reaches 42.
  for (int i = 0; i < 64; ++i) deep = Cell::new_(stack, deep, D(0));
  EXPECT_EQ(deep.raw_slot(Atom(indirect({0, 1}))).value().raw(), 42u);
}

TEST_F(NounTest, TupleNestsRightAndNeedsTwo) {
  // Tuples nest to the right. Fewer than two elements panics.
  EXPECT_EQ(debug_string(Cell::new_tuple(stack, {D(1), D(2), D(3), D(4)})), "[1, [2, [3, 4]]]");
  EXPECT_EQ(debug_string(Cell::new_tuple(stack, {D(5), D(6)})), "[5, 6]");
  try {
    Cell::new_tuple(stack, {D(1)});
    FAIL() << "a one-element tuple must be fatal";
  } catch (const Panic& e) {
    EXPECT_EQ(e.message(), "Cannot create tuple with fewer than 2 elements");
  }
}

TEST_F(NounTest, TapeListsTheBytes) {
  // A tape is a 0-terminated list of byte values ('a' is 97). The empty string is just the atom 0.
  EXPECT_EQ(debug_string(tape(stack, "ab")), "[97, [98, 0]]");
  EXPECT_EQ(debug_string(tape(stack, "")), "0");
}

TEST_F(NounTest, Rendering) {
  const Noun forwarded_cell = Cell::new_(stack, D(1), D(2));
  // A forwarding word naming memory whose second word forwards to that cell.
  const std::array<uint64_t, 2> fake = {0, (forwarded_cell.raw() & ~TAG_MASK_3) | FORWARDING_TAG};
  const std::array<uint64_t, 2> garbage = {0, 5};
  const auto forward = [](const std::array<uint64_t, 2>& memory) {
    // The noun encodes the array's address shifted right by 3 under FORWARDING_TAG.
    return Noun::from_raw(FORWARDING_TAG | (reinterpret_cast<uint64_t>(memory.data()) >> 3));
  };
  // The second word 5 carries no forwarding tag, so the renderer shows Unknown and the raw word in
  // hex.
  const Noun unknown = forward(garbage);
  std::ostringstream hex;
  hex << std::hex << unknown.raw();
  struct Case {
    Noun noun;
    std::string text;
  };
  // As the cases show, some atoms render as % followed by their bytes, low byte first, while 97,
  // 0x20 and 0x610061 (with its inner zero byte) print in decimal. Indirect atoms print as 0x and
  // 16-digit words, most significant first, joined by _.
  const Case cases[] = {
      {D(0), "0"},
      {D(97), "97"},
      {D(0x6962), "%bi"},
      {D(0x610061), "6357089"},
      {D(0x7e7e7e7e7e7e7e), "%~~~~~~~"},
      {D(0x20), "32"},
      {Cell::new_(stack, D(1), D(2)), "[1, 2]"},
      {Cell::new_tuple(stack, {D(1), D(2), D(3)}), "[1, [2, 3]]"},
      {indirect({0, 1}), "0x_0000000000000001_0000000000000000"},
      {indirect({0xdeadbeef}), "0x_00000000deadbeef"},
      {forward(fake), "Noun::Forwarding([1, 2])"},
      {unknown, "Noun::Unknown(" + hex.str() + ")"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_string(c.noun), c.text);
}

TEST(NounRenderTest, StreamNumberFormatNeitherAppliesNorChanges) {
  NockStack stack(1 << 10, 0);
  const std::array<uint64_t, 2> garbage = {0, 5};
  const Noun unknown =
      Noun::from_raw(FORWARDING_TAG | (reinterpret_cast<uint64_t>(garbage.data()) >> 3));
  std::ostringstream hex;
  hex << std::hex << unknown.raw();
  std::ostringstream out;
  // hex and showbase must not reach the noun's own numbers, and 255 afterwards still prints as
  // 0xff, so the stream's flags are left as they were.
  out << std::hex << std::showbase;
  out << Cell::new_(stack, D(97), unknown) << ' ' << 255;
  EXPECT_EQ(out.str(), "[97, Noun::Unknown(" + hex.str() + ")] 0xff");
}

TEST(NounRenderTest, MillionDeepListRendersIteratively) {
  NockStack stack(1 << 23, 0);
  Noun list = D(0);
  for (int i = 0; i < 1'000'000; ++i) list = Cell::new_(stack, D(1), list);
  const std::string text = debug_string(list);
  // Each cell adds "[1, " and "]" (5 characters), plus the final "0". " 0]" therefore starts at
  // 4N-1, which is size - N - 2.
  EXPECT_EQ(text.size(), 1'000'000u * 5 + 1);
  EXPECT_TRUE(text.starts_with("[1, [1, "));
  EXPECT_EQ(text.find(" 0]"), text.size() - 1'000'000 - 2);
}

}  // namespace
}  // namespace vm::noun
