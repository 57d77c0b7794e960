/*
 * Checks the target conversions through the C interface. target_to_bytes_ffi turns the text of a
 * [%bn limbs] noun into big-endian bytes, bytes_to_target_ffi turns bytes back into such text, and
 * check_target_ffi compares a dig with a target as numbers. The helpers capture stderr and free
 * returned buffers only on success. A null pointer gives -1 and a bad target or byte count gives
 * -3. check returns 1 when the dig is not above the target, 0 when it is or the dig is a cell, and
 * -1 on bad input.
 */
#include "ffi/target.h"

#include <gtest/gtest.h>

#include "engine/ffi/c_interface.h"
#include "engine/ffi/noun_builder.h"

namespace ffi::testing {
namespace {

using target::kBignumTag;

// [%bn limbs] from limbs least significant first.
Noun target_noun(NounSlab& slab, std::initializer_list<Noun> limbs, Noun end = D(0)) {
  Noun list = end;
  // The list is built from its end backwards, so the first limb given lands at the head.
  for (auto limb = std::rbegin(limbs); limb != std::rend(limbs); ++limb) list = Cell::new_(slab, *limb, list);
  return Cell::new_(slab, D(kBignumTag), list);
}

struct Converted {
  int32_t status;
  std::vector<uint8_t> bytes;
  std::string stderr_line;
};

Converted to_bytes(std::string_view text) {
  uint8_t* buffer = nullptr;
  uint64_t length = 0;
  Converted result{};
  // The output buffer belongs to the library and is released through free_target_bytes_result,
  // never free.
  result.stderr_line = stderr_of([&] { result.status = target_to_bytes_ffi(text.data(), text.size(), &buffer, &length); });
  if (result.status == 0) {
    result.bytes.assign(buffer, buffer + length);
    free_target_bytes_result(buffer);
  }
  return result;
}

std::string from_bytes(const std::vector<uint8_t>& bytes) {
  // Four bytes per limb grow to about eight characters of text, so twice the byte count plus eight
  // bytes is the room these tests give.
  std::string out(2 * bytes.size() + 8, '\0');
  const uint8_t none = 0;
  // An empty vector's data may be null, and null is refused with -1, so a one-byte dummy is passed
  // with length zero.
  const int32_t written = bytes_to_target_ffi(bytes.empty() ? &none : bytes.data(), bytes.size(), out.data());
  EXPECT_GT(written, 0);
  out.resize(static_cast<size_t>(std::max(written, 0)));
  return out;
}

int32_t check(std::string_view dig, std::string_view target) {
  return check_target_ffi(dig.data(), dig.size(), target.data(), target.size());
}

TEST(TargetBytes, LimbsBigEndianMostSignificantFirst) {
  NounSlab s;
  const struct {
    const char* name;
    Noun target;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"limbs 1 then 2", target_noun(s, {D(1), D(2)}), {0, 0, 0, 2, 0, 0, 0, 1}},
      {"limb above 32 bits keeps its low bits", target_noun(s, {D((uint64_t{1} << 32) + 5)}), {0, 0, 0, 5}},
      {"one-word limb of 2^64 - 1", target_noun(s, {Atom::new_from_u64(s, UINT64_MAX)}), {0xff, 0xff, 0xff, 0xff}},
      {"a cell limb is skipped", target_noun(s, {D(1), Cell::new_(s, D(7), D(7)), D(2)}), {0, 0, 0, 2, 0, 0, 0, 1}},
      {"a list ending in 5", target_noun(s, {D(1), D(2)}, D(5)), {0, 0, 0, 2, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    const Converted converted = to_bytes(text_of(c.target));
    EXPECT_EQ(converted.status, 0) << c.name;
    EXPECT_EQ(converted.bytes, c.bytes) << c.name;
  }
}

TEST(TargetBytes, NounsThatAreNoTargetFailSilently) {
  NounSlab s;
  const struct {
    const char* name;
    Noun noun;
    const char* error;
  } cases[] = {
      {"atom", D(5), "Not a cell: NotCell"},
      {"empty limb list", Cell::new_(s, D(kBignumTag), D(0)), "Data is neither an atom nor a cell"},
      {"wrong tag", Cell::new_tuple(s, {word(s, "bx"), D(1), D(0)}), "Not a bignum tag"},
      {"limb of 2^64", target_noun(s, {D(1), word(s, std::string("\0\0\0\0\0\0\0\0\1", 9))}),
       "Element 1 not convertible to u64: NotRepresentable"},
  };
  for (const auto& c : cases) {
    // The direct call names the reason, while the C entry point returns -3 and prints nothing.
    EXPECT_EQ(target::target_noun_to_bytes(c.noun).error(), c.error) << c.name;
    const Converted converted = to_bytes(text_of(c.noun));
    EXPECT_EQ(converted.status, -3) << c.name;
    EXPECT_EQ(converted.stderr_line, "") << c.name;
  }
}

TEST(TargetBytes, UndecodableTextPrintsOneLine) {
  // The text lacks its base64 padding, so decoding fails before any target check.
  const Converted converted = to_bytes("Ag");
  EXPECT_EQ(converted.status, -3);
  EXPECT_EQ(converted.stderr_line, "Error decoding target slab: Invalid padding\n");
  uint8_t* buffer = nullptr;
  uint64_t length = 0;
  EXPECT_EQ(target_to_bytes_ffi(nullptr, 0, &buffer, &length), -1);
  EXPECT_EQ(target_to_bytes_ffi("Ag==", 4, nullptr, &length), -1);
  EXPECT_EQ(target_to_bytes_ffi("Ag==", 4, &buffer, nullptr), -1);
}

TEST(BytesToTarget, RoundTripsKeepingLeadingZeros) {
  NounSlab s;
  EXPECT_EQ(from_bytes({0, 0, 0, 2, 0, 0, 0, 1}), text_of(target_noun(s, {D(1), D(2)})));
  // Leading zero bytes survive the round trip because every limb keeps four bytes.
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>(32, 0), std::vector<uint8_t>{0, 0, 0, 2, 0, 0, 0, 1},
                                            std::vector<uint8_t>(32, 0xff)}) {
    const std::string text = from_bytes(bytes);
    // The text must fit the buffer size that from_bytes gives.
    EXPECT_LE(text.size(), 2 * bytes.size() + 8);
    EXPECT_EQ(to_bytes(text).bytes, bytes);
  }
}

TEST(BytesToTarget, NoBytesGiveOneZeroLimb) {
  NounSlab s;
  const std::string text = from_bytes({});
  // No bytes make one zero limb, which converts back to four zero bytes, not to nothing.
  EXPECT_EQ(text, text_of(target_noun(s, {D(0)})));
  EXPECT_EQ(text.size(), 8u);
  EXPECT_EQ(to_bytes(text).bytes, std::vector<uint8_t>(4, 0));
}

TEST(BytesToTarget, RefusesCountsNotAMultipleOfFourAndNullPointers) {
  const uint8_t bytes[5] = {};
  char out[32] = {};
  const std::string printed = stderr_of([&] { EXPECT_EQ(bytes_to_target_ffi(bytes, 5, out), -3); });
  // A count of 5 is refused with -3 and the library's error text on standard error.
  EXPECT_EQ(printed, "Error converting bytes to target: 字节数组长度须是4的倍数\n");
  EXPECT_EQ(bytes_to_target_ffi(bytes, 4, nullptr), -1);
  EXPECT_EQ(bytes_to_target_ffi(nullptr, 0, out), -1);
  // Refused calls leave the output buffer untouched.
  EXPECT_EQ(out[0], '\0');
}

TEST(CheckTarget, ComparesDigAndTargetAsNumbers) {
  NounSlab s;
  std::vector<uint8_t> high(32, 0);
  high[0] = 0x80;
  std::vector<uint8_t> low(32, 0);
  low[31] = 0x10;
  const std::string high_target = from_bytes(high);
  // The high target has only its top bit set; the low target equals 0x10.
  const std::string low_target = from_bytes(low);
  // 32-byte digs: atoms of four words.
  auto dig_text = [&](std::vector<uint8_t> be) {
    // Digs are written big-endian for readability and reversed because the atom is built from
    // little-endian bytes.
    std::reverse(be.begin(), be.end());
    return text_of(Atom::from_le_bytes(s, be));
  };
  // An equal dig passes, so the comparison is dig not above target.
  EXPECT_EQ(check(dig_text(high), high_target), 1);
  EXPECT_EQ(check(dig_text(low), high_target), 1);
  EXPECT_EQ(check(dig_text(high), low_target), 0);
  // Unequal byte lengths: dig 5 (8 bytes) against a 32-byte target.
  EXPECT_EQ(check(text_of(D(5)), high_target), 1);
  // Dig 0x10 equals the low target and passes, while 0x11 is one above it and fails.
  EXPECT_EQ(check(text_of(D(0x10)), low_target), 1);
  EXPECT_EQ(check(text_of(D(0x11)), low_target), 0);
  // Limbs 1 then 0 are worth 1, so dig 1 passes; limbs 0 then 0 are worth 0, so it fails.
  EXPECT_EQ(check(text_of(D(1)), text_of(target_noun(s, {D(1), D(0)}))), 1);
  EXPECT_EQ(check(text_of(D(1)), text_of(target_noun(s, {D(0), D(0)}))), 0);
}

TEST(CheckTarget, CellDigsAndBadTexts) {
  NounSlab s;
  const std::string target = text_of(target_noun(s, {D(1)}));
  // A cell dig is not an error; it simply fails the check with 0.
  EXPECT_EQ(check(text_of(Cell::new_(s, D(1), D(2))), target), 0);
  // A target that is a bare atom and no [%bn limbs] noun gives -1.
  EXPECT_EQ(check(text_of(D(1)), text_of(D(9))), -1);
  std::string printed = stderr_of([&] { EXPECT_EQ(check("Ag", target), -1); });
  EXPECT_EQ(printed, "Error decoding dig slab: Invalid padding\n");
  printed = stderr_of([&] { EXPECT_EQ(check("Ag==", "Ag"), -1); });
  EXPECT_EQ(printed, "Error decoding target slab: Invalid padding\n");
  EXPECT_EQ(check_target_ffi(nullptr, 0, "Ag==", 4), -1);
  EXPECT_EQ(check_target_ffi("Ag==", 4, nullptr, 0), -1);
}

}  // namespace
}  // namespace ffi::testing
