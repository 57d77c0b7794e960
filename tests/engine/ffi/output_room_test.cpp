// Functions that write into a caller's buffer hold their results to the room
// the header states, from the input lengths alone, even where the canonical
// result is longer than the input.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ffi/c_interface.h"
#include "engine/ffi/noun_builder.h"

namespace ffi::testing {
namespace {

// Jam bits written least significant first.
struct Bits {
  std::vector<uint8_t> bytes;
  uint64_t count = 0;
  Bits& operator<<(std::string_view bits) {
    for (const char bit : bits) {
      if (count % 8 == 0) bytes.push_back(0);
      if (bit == '1') bytes.back() |= static_cast<uint8_t>(1u << (count % 8));
      ++count;
    }
    return *this;
  }
};

// n cells [0 0] in a list, each written inline: 8 bits an element, where
// the canonical jam writes a backreference of 8 bits in place of the 6 of
// [0 0], so that its jam is a quarter longer.
Bits& inline_pairs(Bits& bits, int n) {
  for (int i = 0; i < n; ++i) bits << "10" << "100101";
  return bits << "01";
}

// A buffer with guard bytes after `room`, to see that nothing past it moved.
struct Buffer {
  explicit Buffer(uint64_t room) : bytes(room + 16, 0xAA), room(room) {}
  bool untouched() const { return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xAA; }); }
  std::vector<uint8_t> bytes;
  uint64_t room;
};

TEST(OutputRoom, LongerCanonicalResultsAreRefusedWithOneLine) {
  Bits list;
  const std::vector<uint8_t> jam = inline_pairs(list, 1000).bytes;
  const std::string text = base64::encode(jam);
  ASSERT_EQ(text.size(), 1336u);
  Bits poke;
  const std::vector<uint8_t> poke_jam = (inline_pairs(poke << "1001" << "1001" << "1001" << "10", 1000) << "01").bytes;

  const auto line_of = [](std::string_view what, uint64_t bytes, uint64_t room) {
    return std::string(what) + ": the result takes " + std::to_string(bytes) + " bytes, more than the room of " +
           std::to_string(room) + "\n";
  };
  {
    Buffer out(text.size());
    int32_t status = 0;
    const std::string printed = stderr_of([&] {
      status = slab_encode_ffi(text.data(), text.size(), reinterpret_cast<char*>(out.bytes.data()));
    });
    EXPECT_EQ(status, -2);
    EXPECT_EQ(printed, line_of("Error encoding slab", 1668, 1336));
    EXPECT_TRUE(out.untouched());
  }
  {
    Buffer out(1002);
    int32_t status = 0;
    const std::string printed =
        stderr_of([&] { status = slab_decode_ffi(text.data(), text.size(), out.bytes.data()); });
    EXPECT_EQ(status, -3);
    EXPECT_EQ(printed, line_of("Error decoding slab", 1250, 1002));
    EXPECT_TRUE(out.untouched());
  }
  {
    const uint64_t room = 4 * ((poke_jam.size() + 2) / 3);
    Buffer out(room);
    int32_t status = 0;
    const std::string printed = stderr_of([&] {
      status = parse_poke_dig_ffi(poke_jam.data(), poke_jam.size(), reinterpret_cast<char*>(out.bytes.data()));
    });
    EXPECT_EQ(status, -4);
    EXPECT_EQ(printed, line_of("Error encoding dig", 1668, room));
    EXPECT_TRUE(out.untouched());
  }
}

// Input this library wrote gives the same results as ever, each exactly as
// long as the room where the room is the input's own length.
TEST(OutputRoom, CanonicalInputFitsItsRoom) {
  NounSlab slab;
  const Noun dig = deep_list(slab, 300);
  const std::string text = text_of(dig);
  const std::vector<uint8_t> jam = jam_of(dig);
  std::string encoded(text.size(), '\0');
  EXPECT_EQ(slab_encode_ffi(text.data(), text.size(), encoded.data()), 0);
  EXPECT_EQ(encoded, text);
  std::vector<uint8_t> decoded(jam.size() + 2);
  ASSERT_EQ(slab_decode_ffi(text.data(), text.size(), decoded.data()), static_cast<int32_t>(jam.size()));
  EXPECT_EQ(std::vector<uint8_t>(decoded.begin(), decoded.begin() + jam.size()), jam);

  const std::vector<uint8_t> poke = jam_of(Cell::new_tuple(slab, {D(1), D(2), D(3), dig, D(5)}));
  std::string dig_text(4 * ((poke.size() + 2) / 3), '\0');
  ASSERT_EQ(parse_poke_dig_ffi(poke.data(), poke.size(), dig_text.data()), static_cast<int32_t>(text.size()));
  EXPECT_EQ(dig_text.substr(0, text.size()), text);
}

}  // namespace
}  // namespace ffi::testing
