/*
 * Table test of `sequence_at`, which reads the UTF-8 sequence starting at an offset and reports
 * its form, its length in bytes and, when well formed, its code point.
 */
#include "vm/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vm::utf8 {
namespace {

using Form = Sequence::Form;

// Ill-formed length is 1 when the lead byte or the first continuation is refused. Otherwise it
// counts the bytes accepted before the bad one, so "\xE2\x82z" gives 2. Cut-short input reports
// the bytes present.
TEST(Utf8Sequence, FormLengthAndPointOfTheSequenceAtTheStart) {
  const struct {
    std::string bytes;
    Form form;
    uint8_t length;
    char32_t point;
  } cases[] = {
      {"a", Form::WellFormed, 1, U'a'},
      {"\xC3\xA9", Form::WellFormed, 2, U'\u00E9'},
      {"\xE2\x82\xAC", Form::WellFormed, 3, U'\u20AC'},
      {"\xF0\x9F\x98\x80", Form::WellFormed, 4, U'\U0001F600'},
      {"\xF4\x8F\xBF\xBF", Form::WellFormed, 4, U'\U0010FFFF'},
      {"\x80", Form::IllFormed, 1, 0},              // a continuation byte as lead
      {"\xC0\xAF", Form::IllFormed, 1, 0},          // overlong lead
      {"\xF5\x80\x80\x80", Form::IllFormed, 1, 0},  // past U+10FFFF
      {"\xE0\x80\x80", Form::IllFormed, 1, 0},      // overlong
      {"\xED\xA0\x80", Form::IllFormed, 1, 0},      // surrogate
      {"\xF4\x90\x80\x80", Form::IllFormed, 1, 0},  // past U+10FFFF
      {"\xE2\x82z", Form::IllFormed, 2, 0},
      {"\xF0\x9F\x98z", Form::IllFormed, 3, 0},
      {"\xE2\x82", Form::CutShort, 2, 0},
      {"\xF0", Form::CutShort, 1, 0},
  };
  for (const auto& c : cases) {
    const Sequence sequence =
        sequence_at(std::span(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), 0);
    EXPECT_EQ(sequence.form, c.form) << c.bytes;
    EXPECT_EQ(sequence.length, c.length) << c.bytes;
    // The point is compared only for well-formed sequences. Every other case expects 0, whatever
    // the sequence holds.
    EXPECT_EQ(sequence.form == Form::WellFormed ? sequence.point : 0, c.point) << c.bytes;
  }
}

}  // namespace
}  // namespace vm::utf8
