/*
 * Tests host conversions between atoms and byte data: an atom read as a string with a UTF-8 check,
 * a [length data] cell turned into a zero-padded byte vector, jammed bytes cued onto a NockStack,
 * and plain values and byte lists encoded as bytes. Atoms are built from little-endian byte
 * strings on a stack the fixture owns.
 */
#include <gtest/gtest.h>

#include "nockhost/noun/extensions.h"
#include "nockhost/noun/slab.h"
#include "nockhost/utils/bytes.h"

namespace nockhost {
namespace {

using vm::noun::Atom;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::IndirectAtom;
using vm::noun::Noun;
using Bytes = std::vector<uint8_t>;

struct ConversionTest : ::testing::Test {
  vm::mem::NockStack stack{1 << 20, 0};
  Atom text(std::string_view bytes) {
    return Atom::from_le_bytes(stack, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
};

TEST_F(ConversionTest, AtomToText) {
  // The atom 0 has no bytes, so it reads as the empty string.
  EXPECT_EQ(noun::extensions::into_string(D(0)).value(), "");
  EXPECT_EQ(noun::extensions::into_string(text("abc")).value(), "abc");
  // An interior zero byte is kept, so the text does not end at the first zero byte.
  EXPECT_EQ(noun::extensions::into_string(text(std::string_view("a\0b", 3))).value(), std::string("a\0b", 3));
  // The text is longer than one word, so the atom is indirect and both atom forms get read.
  EXPECT_EQ(noun::extensions::into_string(text("a longer text, indirect")).value(), "a longer text, indirect");
  const auto bad = noun::extensions::into_string(text("a\xff"));
  ASSERT_FALSE(bad.has_value());
  // Invalid UTF-8 gives an error of kind Utf8Error rather than a lossy string.
  EXPECT_EQ(bad.error().kind(), noun::error::HostError::Kind::Utf8Error);
}

TEST_F(ConversionTest, LengthAndDataToBytes) {
  // The top bit makes this value too large for a direct atom, so it is built indirect; the case
  // table uses it both as data and as an oversized length.
  const auto big = IndirectAtom::new_from_u64(stack, 0x8000'0000'0000'0001ULL);
  // Each case pairs a [length data] cell with its expected bytes or error: data is padded with
  // zero bytes up to the length, a non-cell gives NotCell, and a length that is a cell gives
  // NotAtom.
  const struct {
    Noun noun;
    vm::noun::Result<Bytes> bytes;
  } cases[] = {
      {Cell::new_(stack, D(3), D(0)), Bytes{0, 0, 0}},
      {Cell::new_(stack, D(0), D(0)), Bytes{}},
      {Cell::new_(stack, D(2), D(0x4142)), Bytes{0x41, 0x42}},
      {Cell::new_(stack, D(4), D(0x0102)), Bytes{0x01, 0x02, 0, 0}},
      {Cell::new_(stack, D(9), big), Bytes{0x80, 0, 0, 0, 0, 0, 0, 0x01, 0}},
      {D(5), std::unexpected(vm::noun::Error::NotCell)},
      {Cell::new_(stack, Cell::new_(stack, D(1), D(2)), D(0)), std::unexpected(vm::noun::Error::NotAtom)},
      // Data with more significant bytes than the length.
      {Cell::new_(stack, D(1), D(0x4142)), std::unexpected(vm::noun::Error::NotRepresentable)},
      // Lengths past 2^32 - 1 bytes, or past one word, are refused before allocating.
      {Cell::new_(stack, D(uint64_t{1} << 40), D(0)), std::unexpected(vm::noun::Error::NotRepresentable)},
      {Cell::new_(stack, big, D(0)), std::unexpected(vm::noun::Error::NotRepresentable)},
  };
  for (const auto& c : cases) EXPECT_EQ(utils::bytes::len_data_to_vec(c.noun), c.bytes) << c.noun;
}

TEST_F(ConversionTest, CueBytesOntoTheStack) {
  const auto zero = noun::extensions::cue_bytes_slice(stack, Bytes{0x02});
  ASSERT_TRUE(zero.has_value());
  EXPECT_TRUE(zero->is_same(D(0)));

  noun::slab::NounSlab slab;
  // The cell is copied into a slab and jammed there, so the cued bytes come from a real jam and
  // the round trip gets checked.
  slab.copy_into(Cell::new_(stack, D(1), D(2)));
  const auto pair = noun::extensions::cue_bytes_slice(stack, slab.jam());
  ASSERT_TRUE(pair.has_value());
  EXPECT_EQ(vm::noun::debug_string(*pair), "[1, 2]");
  // An empty byte vector cannot be cued and yields an error, not a noun.
  EXPECT_FALSE(noun::extensions::cue_bytes_slice(stack, Bytes{}).has_value());
}

TEST(ToBytes, ValuesAndLists) {
  // A u64 encodes as its eight bytes, least significant first.
  EXPECT_EQ(utils::bytes::to_bytes(uint64_t{1}).value(), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
  const Bytes list{9, 8, 7};
  // A byte span encodes as itself.
  EXPECT_EQ(utils::bytes::to_bytes(std::span<const uint8_t>(list)).value(), list);
}

}  // namespace
}  // namespace nockhost
