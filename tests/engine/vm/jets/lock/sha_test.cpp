/*
 * Tests the SHA jets: shax hashes an atom's own bytes, shay, shal and sha1 hash exactly a given
 * number of a message atom's bytes, and shas hashes with a salt. Expected digests are FIPS 180-4
 * values or digests of short variants. They are read from hex little-endian for the SHA-256 and
 * SHA-512 arms and big-endian for sha1, which fixes each arm's output byte order. Other tests
 * cover malformed samples, which exit; lengths too large to serve, which fail before any work;
 * padding that must fit a small stack; and that hashing leaves its sample atoms unchanged.
 */
#include "vm/jets/lock/sha.h"

#include <gtest/gtest.h>

#include "engine/vm/jets/jet_fixture.h"

namespace vm::jets::lock::sha {
namespace {

using noun::D;
using noun::Noun;
using testing::EXIT;
using testing::FAIL;

// FIPS 180-4 examples and digests of short variants of them.
constexpr std::string_view SHA256_EMPTY =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr std::string_view SHA256_ABC =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr std::string_view SHA256_TWO_BLOCKS =
    "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
// SHA256_AB is what shay gives for the first two bytes of the three-byte message. SHA256_ABC_00_00
// is what it gives for that message taken to length 5, with two zero bytes after it.
constexpr std::string_view SHA256_AB =
    "fb8e20fc2e4c3f248c60c39bd652f3c1347298bb977b8b4d5903b85055620603";
constexpr std::string_view SHA256_ABC_00_00 =
    "0616290e0a45001015ac04f49716fbec564e5bd3301a9e8871c422ef5a691fc1";
constexpr std::string_view SHA512_EMPTY =
    "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
    "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e";
constexpr std::string_view SHA512_ABC =
    "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
    "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f";
constexpr std::string_view SHA1_EMPTY = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
constexpr std::string_view SHA1_ABC = "a9993e364706816aba3e25717850c26c9cd0d89d";
constexpr std::string_view SHA1_00_ABC = "dd3742ec1a4d2a5b563a2b62aef7fc4a46fa6cca";
// 56 bytes plus one padding byte and an 8-byte length is 65, more than one 64-byte block, so
// padding spills into a second block.
constexpr std::string_view TWO_BLOCKS = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// 2^63 is one past the largest direct atom, so big() makes it an indirect atom, used as a length
// no direct word can hold.
constexpr uint64_t TWO_63 = uint64_t{1} << 63;

class ShaJetTest : public testing::JetFixture {
 protected:
  Noun indirect_two_63() { return big({TWO_63}); }
};

TEST_F(ShaJetTest, ShaxHashesTheAtomsBytesAndReadsTheDigestLittleEndian) {
  // D(0) has no bytes, so shax of zero must be the empty-message digest.
  EXPECT_TRUE(gives(call(jet_shax, D(0)), le_hex(SHA256_EMPTY)));
  EXPECT_TRUE(gives(call(jet_shax, D(0x636261)), le_hex(SHA256_ABC)));
  EXPECT_TRUE(gives(call(jet_shax, cord(TWO_BLOCKS)), le_hex(SHA256_TWO_BLOCKS)));
  // The empty digest's first byte is the result's least significant.
  const auto empty = call(jet_shax, D(0));
  ASSERT_TRUE(empty && empty->is_indirect());
  // Masking the first word down to its low byte reads the atom's least significant byte.
  EXPECT_EQ(empty->as_indirect_unchecked().data()[0] & 0xff, 0xe3u);
}

TEST_F(ShaJetTest, LengthTakingJetsHashExactlyLenBytes) {
  // len may exceed the atom's byte count, and then the missing high bytes hash as zeros: length 5
  // of a 3-byte atom. It may also fall short, and then bytes above len are dropped: length 2, or
  // length 0 of D(7).
  const struct {
    Jet jet;
    uint64_t len;
    Noun msg;
    std::string_view digest;
    bool big_endian;
  } cases[] = {
      {jet_shay, 0, D(0x636261), SHA256_EMPTY, false},
      {jet_shay, 3, D(0x636261), SHA256_ABC, false},
      {jet_shay, 2, D(0x636261), SHA256_AB, false},
      {jet_shay, 5, D(0x636261), SHA256_ABC_00_00, false},
      {jet_shay, TWO_BLOCKS.size(), cord(TWO_BLOCKS), SHA256_TWO_BLOCKS, false},
      {jet_shal, 0, D(7), SHA512_EMPTY, false},
      {jet_shal, 3, cord("abc"), SHA512_ABC, false},
      {jet_sha1, 0, D(0), SHA1_EMPTY, true},
      {jet_sha1, 3, D(0x616263), SHA1_ABC, true},
      {jet_sha1, 4, D(0x616263), SHA1_00_ABC, true},
  };
  for (const auto& c : cases) {
    // Only sha1 digests are read big-endian; the SHA-256 and SHA-512 digests are read
    // little-endian.
    const Noun expected = c.big_endian ? be_hex(c.digest) : le_hex(c.digest);
    EXPECT_TRUE(gives(call(c.jet, D(c.len), c.msg), expected)) << c.len << " " << c.digest;
  }
}

// Each length is the atom's own byte count. For example, big({0, 0, 1}) has its one set bit in
// word 2, so it spans 16 + 1 = 17 bytes, and shay over 17 bytes must equal shax.
TEST_F(ShaJetTest, ShaxAndShayAgreeOverTheAtomsOwnLength) {
  const struct {
    Noun msg;
    uint64_t length;
  } cases[] = {{D(1), 1}, {D(0x636261), 3}, {cord(TWO_BLOCKS), 56}, {big({0, 0, 1}), 17}};
  for (const auto& c : cases) {
    EXPECT_TRUE(gives(call(jet_shay, D(c.length), c.msg), *call(jet_shax, c.msg))) << c.length;
  }
}

TEST_F(ShaJetTest, ShalGivesAllSixtyFourBytes) {
  const auto digest = call(jet_shal, D(3), cord("abc"));
  ASSERT_TRUE(digest && digest->is_indirect());
  // size counts 64-bit words, so 8 words hold all 64 bytes of the SHA-512 digest, with no top word
  // trimmed.
  EXPECT_EQ(digest->as_indirect_unchecked().size(), 8u);
}

TEST_F(ShaJetTest, ShasSaltsTheInnerDigestOrTheSalt) {
  std::vector<uint8_t> salt33(33);
  // Bytes run 1 to 33 with none zero, so the top byte survives and the salt atom really has 33
  // bytes.
  for (size_t i = 0; i < salt33.size(); ++i) salt33[i] = static_cast<uint8_t>(i + 1);
  const struct {
    Noun salt;
    std::string_view digest;
  } cases[] = {
      // SHA-256(SHA-256("abc")).
      {D(0), "4f8b42c22dd3729b519ba6f68d2da7cc5b2d606d05daed5ad5128cc03e6c6358"},
      {D(1), "cb3d2892ebba1317398c8a69710aa997f22713f5a2ec84d5f9557a1788c6e6c0"},
      // The 33rd salt byte is hashed unchanged after the xored 32.
      {le(salt33), "87e9736c7958a0cdcaa4a20febc35b74b378ea0d28e46c0ef176685c51e04ec7"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(gives(call(jet_shas, c.salt, cord("abc")), le_hex(c.digest))) << c.digest;
  }
}

TEST_F(ShaJetTest, MalformedSamplesExitAndImpossibleLengthsFail) {
  // Subjects are built with gate() directly, so samples can take shapes call() would not build,
  // such as a bare atom where a pair belongs. EXIT marks a malformed shape. FAIL marks a
  // well-formed length that cannot be served.
  const struct {
    Jet jet;
    Noun subject;
    JetResult expected;
  } cases[] = {
      {jet_shax, D(5), EXIT},
      {jet_shax, gate(T(1, 2)), EXIT},
      {jet_shay, gate(D(3)), EXIT},
      {jet_shay, gate(T(3, T(1, 2))), EXIT},
      {jet_shay, gate(T(T(1, 2), 3)), EXIT},
      {jet_shas, gate(T(T(1, 2), 3)), EXIT},
      {jet_sha1, gate(T(3, T(1, 2))), EXIT},
      // The shape is checked before the length.
      {jet_shay, gate(T(indirect_two_63(), T(1, 2))), EXIT},
      {jet_shay, gate(T(indirect_two_63(), 1)), FAIL},
      {jet_shal, gate(T(indirect_two_63(), 1)), FAIL},
      {jet_sha1, gate(T(indirect_two_63(), 1)), FAIL},
      // Lengths no stack could hold are refused before anything is allocated.
      {jet_shay, gate(T(TWO_63 - 1, 1)), FAIL},
      {jet_shal, gate(T(uint64_t{1} << 40, 1)), FAIL},
      {jet_sha1, gate(T(uint64_t{1} << 40, 1)), FAIL},
  };
  for (const auto& c : cases) {
    // The subject is printed on failure, since rows have no names.
    EXPECT_TRUE(gives(c.jet(context, c.subject), c.expected)) << noun::debug_string(c.subject);
  }
}

// A stack of 2^14 words (128 KiB): a megabyte of padding cannot fit.
class ShaJetSmallStackTest : public testing::JetFixture {
 protected:
  // The constructor argument sets the stack size in words.
  ShaJetSmallStackTest() : JetFixture(uint64_t{1} << 14) {}
};

TEST_F(ShaJetSmallStackTest, PaddingMustFitTheStack) {
  constexpr uint64_t MEGABYTE = uint64_t{1} << 20;
  // A 2^20-byte message cannot be padded on this stack, so shay fails. One sixteenth of it, 64
  // KiB, fits in the 128 KiB stack and succeeds.
  EXPECT_TRUE(gives(jet_shay(context, gate(T(MEGABYTE, 0))), FAIL));
  EXPECT_TRUE(jet_shay(context, gate(T(MEGABYTE / 16, 0))));
}

TEST_F(ShaJetTest, LongPaddedMessagesHashInFull) {
  // SHA-256 of a mebibyte of zero bytes.
  EXPECT_TRUE(gives(call(jet_shay, D(uint64_t{1} << 20), D(0)),
                    le_hex("30e14955ebf1352266dc2ff8067e68104607e750abb9d3b36582b8af909fcb58")));
}

// sha1 is asked for 60 bytes of the 56-byte message, so it must pad with zeros, and shas must
// combine its salt. The test checks that neither writes into the sample atoms while doing so.
TEST_F(ShaJetTest, SampleAtomsAreLeftUnchanged) {
  const Noun msg = cord(TWO_BLOCKS);
  const Noun salt = big({1, 2, 3, 4, 5});
  ASSERT_TRUE(call(jet_sha1, D(60), msg));
  ASSERT_TRUE(call(jet_shas, salt, msg));
  // The comparison is with freshly built atoms, since an atom changed in place would still equal
  // itself.
  EXPECT_TRUE(equal(msg, cord(TWO_BLOCKS)));
  EXPECT_TRUE(equal(salt, big({1, 2, 3, 4, 5})));
}

}  // namespace
}  // namespace vm::jets::lock::sha
