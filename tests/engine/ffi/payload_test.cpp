/*
 * Checks the mining task decoder through a byte-span wrapper. Two inputs must decode to the same
 * payload: a JSON object with five named fields in any key order, and a five-element array in
 * field order. Extra members of any depth are skipped. Ill-formed UTF-8 is replaced before the
 * fields are read. Wrong shapes, bad numbers or strings, trailing data and a byte-order mark yield
 * no value. Most cases compare against one shared expected payload that the object helper's
 * defaults produce.
 */
#include "ffi/payload.h"

#include <gtest/gtest.h>

#include <string>

namespace ffi::payload {
namespace {

// Views the text's bytes as unsigned octets without copying, so tests can pass literals holding
// NUL or high bytes straight to the decoder.
std::optional<NewMiningTaskPayload> decode(std::string_view text) {
  return decode_mining_payload(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The client's form, keys in alphabetical order.
std::string object(std::string_view job_id = "7", std::string_view pow_len = "64",
                   std::string_view block_header = R"("AAAA")", std::string_view extra = "") {
  // The extra text goes after the last member and before the closing brace, so it must start with
  // a comma. block_header is passed with its quotes, which lets tests substitute values that are
  // not strings.
  return std::string(R"({"block_header":)") + std::string(block_header) + R"(,"job_id":)" + std::string(job_id) +
         R"(,"pow_len":)" + std::string(pow_len) + R"(,"target":"Ag==","version":"AQ==")" + std::string(extra) + "}";
}

// Field order is that of the array form: job_id, block_header, version, target, pow_len. The texts
// are held exactly as written in the JSON.
const NewMiningTaskPayload kExpected{7, "AAAA", "AQ==", "Ag==", 64};

TEST(MiningPayload, AcceptsTheObjectInAnyKeyOrderAndTheArray) {
  EXPECT_EQ(decode(object()), kExpected);
  EXPECT_EQ(decode(R"({"pow_len":64,"version":"AQ==","target":"Ag==","job_id":7,"block_header":"AAAA"})"), kExpected);
  EXPECT_EQ(decode(R"([7,"AAAA","AQ==","Ag==",64])"), kExpected);
  EXPECT_EQ(decode(" \t\r\n" + object() + "\n\r\t "), kExpected);
  // An escaped letter inside a key is resolved before the key is matched, so this key still names
  // the version field.
  EXPECT_EQ(decode(R"({"job_id":7,"block_header":"AAAA","v\u0065rsion":"AQ==","target":"Ag==","pow_len":64})"), kExpected);
}

TEST(MiningPayload, SkipsExtraMembersOfAnyDepth) {
  EXPECT_EQ(decode(object("7", "64", R"("AAAA")", R"(,"time":1712345678)")), kExpected);
  // A key differing from a field only in case is an extra member, not a duplicate. Its nested
  // values of every JSON kind are skipped unread.
  EXPECT_EQ(decode(object("7", "64", R"("AAAA")", R"(,"Job_id":"x","n":{"a":[1,-2.5e+3,true,null,{}],"b":[[]]})")), kExpected);
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  // A million nested arrays must be skipped and balanced; one surplus closing bracket makes the
  // whole payload fail.
  EXPECT_EQ(decode(object("7", "64", R"("AAAA")", ",\"deep\":" + deep)), kExpected);
  EXPECT_FALSE(decode(object("7", "64", R"("AAAA")", ",\"deep\":" + deep + "]")));
  EXPECT_FALSE(decode(object("7", "64", R"("AAAA")", R"(,"bad":{"a" 1})")));
  EXPECT_FALSE(decode(object("7", "64", R"("AAAA")", R"(,"bad":[1,])")));
  // Skipped values are still checked, so a leading zero fails the payload even outside the fields.
  EXPECT_FALSE(decode(object("7", "64", R"("AAAA")", R"(,"bad":01)")));
}

TEST(MiningPayload, ReadsUnsignedFieldsAsPlainDigitsOnly) {
  EXPECT_EQ(decode(object("0"))->job_id, 0u);
  // The full unsigned 64-bit range is accepted; the rejected value 18446744073709551616 below is
  // one past it, so overflow fails instead of wrapping.
  EXPECT_EQ(decode(object("18446744073709551615"))->job_id, UINT64_MAX);
  EXPECT_EQ(decode(object("7", "9223372036854775808"))->pow_len, uint64_t{1} << 63);
  // Quoted digits, fractions, exponents, signs including minus zero, leading zeros and non-numbers
  // all fail.
  for (const char* rejected : {R"("7")", "7.0", "7e0", "-1", "-0", "007", "null", "true", "[7]", "18446744073709551616"}) {
    EXPECT_FALSE(decode(object(rejected))) << rejected;
  }
  EXPECT_FALSE(decode(object("7", "-64")));
}

TEST(MiningPayload, ReadsTextFieldsAsStringsWithEscapes) {
  EXPECT_EQ(decode(object("7", "64", R"("")"))->block_header, "");
  // Simple escapes map to their single bytes, a four-digit escape becomes its UTF-8 bytes, and a
  // surrogate pair joins into one four-byte code point.
  EXPECT_EQ(decode(object("7", "64", R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")"))->block_header,
            "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
  // Non-strings, a raw control byte, an unknown escape, a lone surrogate of either half, a short
  // escape and an unterminated string all fail.
  for (const char* rejected : {"12", "null", "[]", "{}", "true", "\"a\x01\"", R"("\x")", R"("\ud83d")", R"("\ude00")",
                               R"("\u12")", "\"abc"}) {
    EXPECT_FALSE(decode(object("7", "64", rejected))) << rejected;
  }
}

TEST(MiningPayload, RejectsWrongShapes) {
  // Blank input, scalars, arrays of four or six elements, trailing commas, a missing field, a
  // duplicate key and a missing colon are all refused.
  const char* rejected[] = {
      "",
      "  ",
      R"("text")",
      "7",
      "null",
      R"([7,"AAAA","AQ==","Ag=="])",
      R"([7,"AAAA","AQ==","Ag==",64,1])",
      R"([7,"AAAA","AQ==","Ag==",64,])",
      R"({"job_id":7,"block_header":"AAAA","version":"AQ==","target":"Ag=="})",
      R"({"job_id":7,"job_id":7,"block_header":"AAAA","version":"AQ==","target":"Ag==","pow_len":64})",
      R"({"job_id":7,"block_header":"AAAA","version":"AQ==","target":"Ag==","pow_len":64,})",
      R"({"job_id" 7,"block_header":"AAAA","version":"AQ==","target":"Ag==","pow_len":64})",
  };
  for (const char* text : rejected) EXPECT_FALSE(decode(text)) << text;
  // Nothing may follow the closing brace: not text, a second object, a NUL byte or, before the
  // start, a byte-order mark.
  EXPECT_FALSE(decode(object() + "x"));
  EXPECT_FALSE(decode(object() + object()));
  EXPECT_FALSE(decode(object() + std::string(1, '\0')));
  EXPECT_FALSE(decode("\xEF\xBB\xBF" + object()));
}

TEST(MiningPayload, ReplacesIllFormedUtf8BeforeReading) {
  // The bad bytes sit in a skipped member, so replacing them leaves every field intact.
  EXPECT_EQ(decode(object("7", "64", R"("AAAA")", ",\"x\":\"\xFF\xC3\"")), kExpected);
  // A stray byte in a field's string is replaced by the three-byte replacement character.
  EXPECT_EQ(decode(object("7", "64", "\"AA\xFF\""))->block_header, "AA\xEF\xBF\xBD");
  // A bad byte inside a key makes it an extra key, so job_id goes missing.
  EXPECT_FALSE(decode(R"({"job_id)" "\xFF" R"(":7,"block_header":"AAAA","version":"AQ==","target":"Ag==","pow_len":64})"));
}

TEST(MiningPayload, DiagnosticFormNamesEveryFieldInOrder) {
  // The quote inside block_header is escaped and the numbers print bare.
  EXPECT_EQ(debug_string({7, "a\"b", "AQ==", "Ag==", 64}),
            R"(NewMiningTaskPayload { job_id: 7, block_header: "a\"b", version: "AQ==", target: "Ag==", pow_len: 64 })");
}

}  // namespace
}  // namespace ffi::payload
