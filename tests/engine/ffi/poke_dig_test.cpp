/*
 * Checks parse_poke_dig_ffi, which cues a jammed poke and writes the noun at axis 30 as text into
 * the caller's buffer. It returns the text length, or -1 for null pointers, -2 for bytes that fail
 * to cue (with one stderr line) and -4, silently, for pokes too short to have that axis.
 */
#include <gtest/gtest.h>

#include "engine/ffi/c_interface.h"
#include "engine/ffi/noun_builder.h"

namespace ffi::testing {
namespace {

struct Dig {
  int32_t status;
  std::string text;
  std::string stderr_line;
};

Dig dig_of(const std::vector<uint8_t>& poke) {
  // The buffer holds twice the poke's length plus eight bytes, the room these tests give the text.
  std::string out(poke.size() * 2 + 8, '\0');
  Dig result{};
  result.stderr_line = stderr_of([&] { result.status = parse_poke_dig_ffi(poke.data(), poke.size(), out.data()); });
  // Only a positive status is a length; negative statuses leave text empty.
  if (result.status > 0) result.text = out.substr(0, static_cast<size_t>(result.status));
  return result;
}

TEST(PokeDig, TheNounAtAxisThirtyAsText) {
  NounSlab s;
  // Axis 30 is the fourth element of a tuple: 1, 3, 7, 15, then 30 as the head of 15, so here it
  // is the atom 4.
  const Dig atom = dig_of(jam_of(Cell::new_tuple(s, {D(1), D(2), D(3), D(4), D(5)})));
  EXPECT_EQ(atom.status, 4);
  EXPECT_EQ(atom.text, "mA==");
  const Dig cell = dig_of(jam_of(Cell::new_tuple(s, {D(1), D(2), D(3), Cell::new_(s, D(6), D(7)), D(5)})));
  EXPECT_EQ(cell.status, 4);
  EXPECT_EQ(cell.text, "YeMD");
}

TEST(PokeDig, ShapesTooShortGiveMinusFourSilently) {
  NounSlab s;
  // A four-tuple ends in an atom at axis 15, and a lone atom has no axes below it, so neither
  // reaches axis 30.
  for (const Noun poke : {Noun(Cell::new_tuple(s, {D(1), D(2), D(3), D(4)})), Noun(D(9))}) {
    const Dig dig = dig_of(jam_of(poke));
    EXPECT_EQ(dig.status, -4);
    EXPECT_EQ(dig.stderr_line, "");
  }
}

TEST(PokeDig, BytesThatAreNoJamPrintTheCueError) {
  std::vector<uint8_t> one(1);
  const uint8_t* not_null = one.data();
  char out[8] = {};
  // A zero length with a non-null pointer gets past the pointer checks and fails in cue.
  const std::string printed = stderr_of([&] { EXPECT_EQ(parse_poke_dig_ffi(not_null, 0, out), -2); });
  EXPECT_EQ(printed, "Error decoding poke slab: cue: truncated buffer\n");
  EXPECT_EQ(parse_poke_dig_ffi(nullptr, 5, out), -1);
  EXPECT_EQ(parse_poke_dig_ffi(not_null, 1, nullptr), -1);
  // Failed calls write nothing into the output buffer.
  EXPECT_EQ(out[0], '\0');
}

TEST(PokeDig, MillionDeepDig) {
  NounSlab s;
  const Noun deep = deep_list(s, 1'000'000);
  const Dig dig = dig_of(jam_of(Cell::new_tuple(s, {D(1), D(2), D(3), deep, D(5)})));
  EXPECT_EQ(dig.text, text_of(deep));
}

}  // namespace
}  // namespace ffi::testing
