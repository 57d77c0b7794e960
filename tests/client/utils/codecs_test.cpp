/*
 * Checks the Base64, Base58 and XXTEA helpers against published or independently computed vectors
 * and against input they must refuse. The decoders return an optional-like result, and a refusal
 * shows as has_value() being false. BytesOf and FromHex build the byte vectors that the cases
 * compare with.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "utils/base58.h"
#include "utils/base64.h"
#include "utils/xxtea.h"

namespace client::utils {
namespace {

// Copies each character as one byte, with no terminating zero, so BytesOf("") is an empty vector.
std::vector<std::uint8_t> BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Reads two hex digits per byte; a trailing odd digit is dropped because the loop needs i + 1 <
// size, so "abc" gives {0xab}. std::stoi throws on a pair that does not start with a hex digit.
std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// RFC 4648, section 10.
TEST(Base64Test, EncodesAndDecodesTheRfcVectors) {
  // Each pair holds plain text and its padded encoding; the empty text encodes to "" and decodes
  // to an empty vector.
  const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(Base64Encode(std::string_view(plain)), encoded);
    EXPECT_EQ(Base64Decode(encoded), BytesOf(plain)) << encoded;
  }
  // Bytes outside printable text, so the byte-vector overload of the encoder and the high byte
  // values are both checked in each direction.
  const std::vector<std::uint8_t> binary = {0x00, 0xfb, 0xff, 0x3e, 0x80};
  EXPECT_EQ(Base64Encode(binary), "APv/PoA=");
  EXPECT_EQ(Base64Decode("APv/PoA="), binary);
}

TEST(Base64Test, RefusesAnythingButCanonicalText) {
  // The decoder accepts only the standard alphabet, with exact "=" padding to a multiple of four,
  // zero unused bits and no whitespace; each case breaks one of these rules.
  const char* cases[] = {
      "Zg",        // missing padding
      "Zg=",       // short padding
      "Zh==",      // unused bits set
      "Zm9=",      // unused bits set before one "="
      "Zm9v\n",    // line feed
      " Zm9v",     // blank
      "Zm 9v",     // blank inside
      "Zm9v====",  // a group of padding alone
      "Z===",      // three padding characters
      "Zg==Zg==",  // padding inside the text
      "Zm9-",      // URL-safe alphabet
      "Zm9v_A==",  // URL-safe alphabet
      "!!!!",      // not the alphabet at all
  };
  for (const char* text : cases) {
    EXPECT_FALSE(Base64Decode(text).has_value()) << text;
  }
}

// Vectors of the Base58 encoding draft (Bitcoin alphabet).
TEST(Base58Test, EncodesAndDecodesTheDraftVectors) {
  // Leading zero bytes are not lost: each one becomes a leading "1", so three zero bytes give
  // "111" and "0000287fb4cd" starts with "11".
  const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
      {{}, ""},
      {BytesOf("Hello World!"), "2NEpo7TZRRrLZSi2U"},
      {BytesOf("The quick brown fox jumps over the lazy dog."),
       "USm3fpXnKG5EUBx2ndxBDMPVciP5hGey2Jh4NDv6gmeo1LkMeiKrLJUUBk6Z"},
      {FromHex("0000287fb4cd"), "11233QC4"},
      {FromHex("000000"), "111"},
  };
  for (const auto& [bytes, encoded] : cases) {
    EXPECT_EQ(Base58Encode(bytes), encoded);
    EXPECT_EQ(Base58Decode(encoded), bytes) << encoded;
  }
}

TEST(Base58Test, RefusesCharactersOutsideTheAlphabet) {
  // "0", "O", "I" and "l" are outside the alphabet, and so is a blank.
  for (const char* text : {"0", "2NEpo7TZRRrLZSi2O", "I", "l1", "2NEp o7"}) {
    EXPECT_FALSE(Base58Decode(text).has_value()) << text;
  }
}

// Ciphertexts from an independent implementation of the published btea code.
TEST(XxteaTest, MatchesTheReferenceCipher) {
  // The ciphertext is the plaintext rounded up to whole 4-byte words plus one more word: 1 byte
  // gives 8, 12 bytes give 16 and 13 bytes give 4 + 16 = 20.
  struct Case {
    const char* plain;
    const char* key;
    const char* cipherHex;
  };
  const Case cases[] = {
      {"a", "00112233445566778899aabbccddeeff", "7aa12359b4dae7a1"},
      {"Hello, XXTEA!", "00112233445566778899aabbccddeeff", "96fec8b5421de69df1abba9f7016308bdbff6590"},
      {"{\"lines\":[]}", "0123456789abcdef0123456789abcdef", "99b8423fbc98c0a5018850de3ca3b672"},
  };
  for (const auto& c : cases) {
    const XxteaKey key = XxteaKeyFromText(c.key);
    EXPECT_EQ(XxteaEncrypt(BytesOf(c.plain), key), FromHex(c.cipherHex)) << c.plain;
    EXPECT_EQ(XxteaDecrypt(FromHex(c.cipherHex), key), BytesOf(c.plain)) << c.plain;
  }
}

// Only the first 16 bytes of the text count, and a shorter text leaves the remaining key bytes
// zero, as the aggregate XxteaKey{'a', 'b', 'c'} does.
TEST(XxteaTest, KeyIsTheFirstSixteenBytesOfItsText) {
  const XxteaKey key = XxteaKeyFromText("0123456789abcdefIGNORED");
  EXPECT_EQ(std::string(key.begin(), key.end()), "0123456789abcdef");
  const XxteaKey shortKey = XxteaKeyFromText("abc");
  EXPECT_EQ(shortKey, (XxteaKey{'a', 'b', 'c'}));
}

TEST(XxteaTest, AcceptsOnlyALengthThatFitsTheBlock) {
  const XxteaKey key = XxteaKeyFromText("00112233445566778899aabbccddeeff");
  // Four-word blocks holding "abcdefghijkl" and a claimed length: three data
  // words carry 9 to 12 bytes (enciphered by the reference implementation).
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"9ff8a1b82dfb38ca53d7c07bc18c0709", std::nullopt},    // 8
      {"47814276abbc28ae0189d1f933b2c63f", "abcdefghi"},     // 9
      {"bf9050ea00c311d9188c07d827843422", "abcdefghijkl"},  // 12
      {"eec9b21621fcf5139e41dd3fad67f5b7", std::nullopt},    // 13
      {"af4ee51a079aaa63fab19f0245c00e7c", std::nullopt},    // 2^32 - 1
  };
  // With three data words, or 12 bytes, a claimed length of 9 to 12 is accepted. A claim of 8
  // would leave a whole word unused, and 13 or 2^32 - 1 exceeds the data, so those are refused.
  for (const auto& [hex, plain] : cases) {
    const auto opened = XxteaDecrypt(FromHex(hex), key);
    // Asserting first stops the test before an empty result is dereferenced.
    ASSERT_EQ(opened.has_value(), plain.has_value()) << hex;
    if (plain) {
      EXPECT_EQ(*opened, BytesOf(*plain));
    }
  }
}

TEST(XxteaTest, RoundTripsEveryShortLengthAndRefusesPartialBlocks) {
  const XxteaKey key = XxteaKeyFromText("00112233445566778899aabbccddeeff");
  // Lengths 1 to 13 cover every remainder modulo four and one to four data words.
  for (std::size_t size = 1; size <= 13; ++size) {
    const std::vector<std::uint8_t> plain(size, 'y');
    EXPECT_EQ(XxteaDecrypt(XxteaEncrypt(plain, key), key), plain) << size;
  }
  // An empty plaintext gives an empty ciphertext, but decrypting empty input is refused, so the
  // empty case does not round-trip.
  EXPECT_TRUE(XxteaEncrypt({}, key).empty());
  EXPECT_FALSE(XxteaDecrypt(FromHex("7aa12359b4dae7"), key).has_value());  // not whole words
  // The smallest accepted input is two words, one data word plus the length word, as the 8-byte
  // ciphertext of "a" shows.
  EXPECT_FALSE(XxteaDecrypt(FromHex("7aa12359"), key).has_value());        // one word
  EXPECT_FALSE(XxteaDecrypt({}, key).has_value());
}

}  // namespace
}  // namespace client::utils
