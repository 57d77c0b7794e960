/*
 * Tests slab_encode_ffi and slab_decode_ffi, which both read a base64 noun text. Encode writes the
 * canonical text of the noun it cues and returns 0, and decode writes the canonical jam bytes and
 * returns their count. Bad texts give -2 from encode with one stderr line naming the fault, and -3
 * from decode with nothing printed. Null pointers give -1. The cases cover a small noun, zero, a
 * non-canonical jam and a million-deep list.
 */
#include <gtest/gtest.h>

#include "engine/ffi/c_interface.h"
#include "engine/ffi/noun_builder.h"
#include "ffi/slab.h"

namespace ffi::testing {
namespace {

struct Encoded {
  int32_t status;
  std::string text;
  std::string stderr_line;
};

Encoded encode(std::string_view text) {
  // The buffer is twice the input plus 16 bytes of zeros, so the written text ends at the first
  // NUL that substr finds.
  std::string out(text.size() * 2 + 16, '\0');
  Encoded result{};
  result.stderr_line = stderr_of([&] { result.status = slab_encode_ffi(text.data(), text.size(), out.data()); });
  if (result.status == 0) result.text = out.substr(0, out.find('\0'));
  return result;
}

std::pair<int32_t, std::vector<uint8_t>> decode(std::string_view text) {
  // A positive status is the number of jam bytes written; any other status leaves the result
  // empty, so the 0xAA filler is never returned.
  std::vector<uint8_t> out(text.size() + 8, 0xAA);
  const int32_t status = slab_decode_ffi(text.data(), text.size(), out.data());
  out.resize(status > 0 ? static_cast<size_t>(status) : 0);
  return {status, out};
}

TEST(NounText, WriterAndReaderRoundTrip) {
  NounSlab slab;
  slab.set_root(Cell::new_tuple(slab, {D(1), word(slab, "a longer atom than one word"), Cell::new_(slab, D(2), D(3))}));
  const std::string text = slab::slab_to_base64(slab);
  const auto read = slab::slab_from_base64(text);
  ASSERT_TRUE(read);
  EXPECT_TRUE(same_noun(read->root(), slab.root()));
  EXPECT_EQ(encode(text).status, 0);
  EXPECT_EQ(encode(text).text, text);
  EXPECT_EQ(decode(text).second, jam_of(slab.root()));
}

TEST(NounText, ZeroIsAgAndOneJamByte) {
  // The atom 0 jams to the single byte 0x02, whose base64 is Ag==, so decode returns 1 for that
  // one byte.
  EXPECT_EQ(text_of(D(0)), "Ag==");
  EXPECT_EQ(decode("Ag=="), std::make_pair(1, std::vector<uint8_t>{0x02}));
}

TEST(NounText, FaultsGiveTheirTextsAndFailureCodes) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "cue: truncated buffer"},
      {"Ag==\n", "Invalid byte 10, offset 4."},
      {"Ag== ", "Invalid byte 32, offset 4."},
      {"Ag-_", "Invalid byte 45, offset 2."},
      {"AAAAA", "Encoded text cannot have a 6-bit remainder."},
      {"Ag", "Invalid padding"},
      {"Ag=", "Invalid padding"},
      {"Ag=A", "Invalid byte 61, offset 2."},
      {"AAAA====", "Invalid byte 61, offset 4."},
      {"AB==", "Invalid last symbol 66, offset 1."},
      {"AAB=", "Invalid last symbol 66, offset 2."},
      {"Ag\xFF=", "Invalid byte 239, offset 2."},  // the replacement character's first byte
      {"AQ==", "cue: truncated buffer"},           // 0x01: a cell tag and nothing after it
      {"uQE=", "cue: Bad backref"},                // [0 backref(1)]: offset 1 is inside the cell's tag
  };
  // Each bad text goes through both functions, so every fault must fail both, and only encode may
  // print.
  for (const auto& c : cases) {
    const Encoded encoded = encode(c.text);
    EXPECT_EQ(encoded.status, -2) << c.text;
    EXPECT_EQ(encoded.stderr_line, "Error decoding slab: " + c.error + "\n") << c.text;
    std::string printed = stderr_of([&] { EXPECT_EQ(decode(c.text).first, -3) << c.text; });
    EXPECT_EQ(printed, "") << c.text;
  }
}

TEST(NounText, EncodeWritesTheCanonicalTextOfAnotherWritersJam) {
  // 0x0a 0x00: the atom 0 with a trailing zero byte the canonical jam drops.
  EXPECT_EQ(encode(base64::encode(std::vector<uint8_t>{0x02, 0x00})).text, "Ag==");
  EXPECT_EQ(decode(base64::encode(std::vector<uint8_t>{0x02, 0x00})).second, std::vector<uint8_t>{0x02});
}

TEST(NounText, MissingPointersGiveMinusOne) {
  char out[16] = {};
  EXPECT_EQ(slab_encode_ffi(nullptr, 4, out), -1);
  EXPECT_EQ(slab_encode_ffi("Ag==", 4, nullptr), -1);
  EXPECT_EQ(slab_decode_ffi(nullptr, 0, reinterpret_cast<uint8_t*>(out)), -1);
  EXPECT_EQ(slab_decode_ffi("Ag==", 4, nullptr), -1);
  EXPECT_EQ(out[0], '\0');
}

// For this canonical input, encode gets exactly the text's own length as room. Decode gets
// text.size() bytes, which is more than the jam because the base64 text is about a third longer
// than its bytes.
TEST(NounText, MillionDeepNounGoesThroughEncodeAndDecode) {
  NounSlab slab;
  slab.set_root(deep_list(slab, 1'000'000));
  const std::string text = slab::slab_to_base64(slab);
  std::string out(text.size(), '\0');
  EXPECT_EQ(slab_encode_ffi(text.data(), text.size(), out.data()), 0);
  EXPECT_EQ(out, text);
  std::vector<uint8_t> bytes(text.size());
  EXPECT_EQ(slab_decode_ffi(text.data(), text.size(), bytes.data()), static_cast<int32_t>(jam_of(slab.root()).size()));
}

}  // namespace
}  // namespace ffi::testing
