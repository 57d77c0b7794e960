/*
 * Tests the AES-SIV encrypt and decrypt jets of three doors that differ in key size: 32, 48 and 64
 * bytes. Each call builds a subject with the door sample [key ads] at axis 30; the gate sample is
 * the plaintext for en and [iv len txt] for de. Expected answers come from the RFC 5297 A.1 vector
 * or from vm_crypto::aes_siv::encrypt applied to byte strings. This pins how atoms become bytes:
 * big-endian, each associated-data item padded to whole 8-byte words, short keys zero-extended at
 * the top, and len restoring leading zero bytes. Round trips, the limit of 126 items, altered
 * inputs and malformed samples are covered too.
 */
#include "vm/jets/lock/aes.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/vm/jets/jet_fixture.h"
#include "vm_crypto/aes_siv.h"

namespace vm::jets::lock::aes {
namespace {

using noun::D;
using noun::Noun;
using testing::EXIT;
using testing::FAIL;
using testing::PUNT;
using Bytes = std::vector<uint8_t>;

// One door under test: the key length in bytes and its encrypt and decrypt jets.
struct Door {
  size_t key_size;
  Jet en;
  Jet de;
};
constexpr Door DOORS[] = {
    {32, jet_siva_en, jet_siva_de},
    {48, jet_sivb_en, jet_sivb_de},
    {64, jet_sivc_en, jet_sivc_de},
};
constexpr const Door& SIVA = DOORS[0];

// RFC 5297 A.1; its one associated-data string is three whole words.
constexpr std::string_view A1_KEY =
    "fffefdfcfbfaf9f8f7f6f5f4f3f2f1f0f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
constexpr std::string_view A1_AD = "101112131415161718191a1b1c1d1e1f2021222324252627";
constexpr std::string_view A1_PLAINTEXT = "112233445566778899aabbccddee";
constexpr std::string_view A1_IV = "85632d07c6e8f37f950acd320a2ecc93";
constexpr std::string_view A1_CIPHERTEXT = "40c02b9690c4dc04daef7f6afe5c";

class AesJetTest : public testing::JetFixture {
 protected:
  // The gate en of a door [key ads]: the door's sample at subject axis 30.
  Noun en_subject(Noun key, Noun ads, Noun txt) { return T(0, txt, 0, T(key, ads), 0); }
  // The gate sample for de is [iv len txt], where len is the plaintext length in bytes.
  Noun de_subject(Noun key, Noun ads, Noun iv, Noun len, Noun txt) {
    return T(0, T(iv, len, txt), 0, T(key, ads), 0);
  }
  JetResult en(const Door& door, Noun key, Noun ads, Noun txt) {
    return door.en(context, en_subject(key, ads, txt));
  }
  JetResult de(const Door& door, Noun key, Noun ads, Noun iv, Noun len, Noun txt) {
    return door.de(context, de_subject(key, ads, iv, len, txt));
  }
  // de of the triple that en gave.
  JetResult de(const Door& door, Noun key, Noun ads, Noun sealed) {
    // en gives [iv len ciphertext]; this splits that triple into de's three sample parts.
    const noun::Cell triple = sealed.as_cell_unchecked();
    const noun::Cell rest = triple.tail().as_cell_unchecked();
    return de(door, key, ads, triple.head(), rest.head(), rest.tail());
  }

  // A key of the door's size with distinct bytes.
  Bytes key_bytes(size_t size) {
    Bytes key(size);
    // Each byte differs, so a key read reversed or shifted would give another result. For 65 bytes
    // the last byte is 0xe0, which still fits.
    for (size_t i = 0; i < size; ++i) key[i] = static_cast<uint8_t>(0xa0 + i);
    return key;
  }
  // en's answer computed by the byte-level cipher from RFC-order strings.
  Noun reference_en(const Bytes& key, const std::vector<Bytes>& items, const Bytes& plaintext) {
    const std::vector<std::span<const uint8_t>> views(items.begin(), items.end());
    // value() requires the reference cipher to succeed on these inputs.
    const auto sealed = vm_crypto::aes_siv::encrypt(key, views, plaintext).value();
    // The jet's answer shape: the iv and ciphertext read as big-endian atoms, with the plaintext's
    // byte count between them.
    return T(be(sealed.iv), plaintext.size(), be(sealed.ciphertext));
  }
  Noun items(size_t count) {
    std::vector<Noun> list_items(count);
    // Items 0 through count - 1, each of which the jet pads to one zero-filled word.
    for (size_t i = 0; i < count; ++i) list_items[i] = D(i);
    return list(list_items);
  }
};

TEST_F(AesJetTest, Rfc5297A1ThroughSiva) {
  const Noun key = be_hex(A1_KEY);
  const Noun ads = list({be_hex(A1_AD)});
  // len is 14, the plaintext's byte count at two hex digits per byte.
  const Noun sealed = T(be_hex(A1_IV), A1_PLAINTEXT.size() / 2, be_hex(A1_CIPHERTEXT));
  EXPECT_TRUE(gives(en(SIVA, key, ads, be_hex(A1_PLAINTEXT)), sealed));
  // de answers with a unit [0 plaintext] when authentication succeeds.
  EXPECT_TRUE(gives(de(SIVA, key, ads, sealed), T(0, be_hex(A1_PLAINTEXT))));
}

TEST_F(AesJetTest, EveryDoorMatchesTheCipherOnBigEndianStrings) {
  for (const Door& door : DOORS) {
    SCOPED_TRACE(door.key_size);
    const Bytes key = key_bytes(door.key_size);
    const Bytes plaintext = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b,
                             0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
    // D(0xbeef) padded at the front to one 8-byte word, which is how the jet must read the first
    // item in ads below.
    const Bytes header = {0, 0, 0, 0, 0, 0, 0xbe, 0xef};
    const Noun expected = reference_en(key, {header, Bytes(16, 0x33)}, plaintext);
    // The second item is 16 bytes, two whole words, so it passes unpadded.
    const Noun ads = list({D(0xbeef), be(Bytes(16, 0x33))});
    EXPECT_TRUE(gives(en(door, be(key), ads, be(plaintext)), expected));
  }
}

TEST_F(AesJetTest, DecryptionInvertsEncryption) {
  // The texts run from zero and one byte up to several words, including a word of all ones. The ad
  // lists are empty, two zeros, and a multi-word item followed by a small one.
  const Noun texts[] = {D(0), D(1), D(0x636261), big({1, 2, 3}), big({~uint64_t{0}, 5})};
  const Noun ad_lists[] = {D(0), list({D(0), D(0)}), list({big({7, 8}), D(9)})};
  for (const Door& door : DOORS) {
    const Noun key = be(key_bytes(door.key_size));
    for (const Noun ads : ad_lists) {
      for (const Noun txt : texts) {
        const auto sealed = en(door, key, ads, txt);
        ASSERT_TRUE(sealed) << door.key_size;
        EXPECT_TRUE(gives(de(door, key, ads, *sealed), T(0, txt)))
            << door.key_size << " " << noun::debug_string(txt);
      }
    }
  }
}

TEST_F(AesJetTest, EmptyPlaintextGivesTheIvAlone) {
  const Noun key = be(key_bytes(32));
  // An empty ads list and a zero plaintext: the reference is run on no strings and no bytes.
  const auto sealed = en(SIVA, key, D(0), D(0));
  ASSERT_TRUE(sealed);
  EXPECT_TRUE(gives(sealed, reference_en(key_bytes(32), {}, {})));
  EXPECT_TRUE(gives(de(SIVA, key, D(0), *sealed), T(0, 0)));
}

TEST_F(AesJetTest, LenRestoresLeadingZeroBytesOfTheCiphertext) {
  const Noun key = be(key_bytes(32));
  // Some three-byte plaintext encrypts to a ciphertext whose top byte is 0.
  for (uint64_t txt = 0x010000;; ++txt) {
    const auto sealed = en(SIVA, key, D(0), D(txt));
    ASSERT_TRUE(sealed);
    const Noun cipher = sealed->as_cell_unchecked().tail().as_cell_unchecked().tail();
    // Below 0x010000 means the highest of the three bytes is zero; any other result tries the next
    // plaintext.
    if (cipher.raw() >= 0x010000) continue;
    EXPECT_TRUE(gives(de(SIVA, key, D(0), *sealed), T(0, D(txt))));
    break;
  }
}

TEST_F(AesJetTest, AssociatedDataItemsAreWholeWordsBigEndian) {
  const Bytes key = key_bytes(32);
  const Bytes plaintext = {0x42};
  const struct {
    Noun ads;
    std::vector<Bytes> strings;
  } cases[] = {
      {list({D(0x61)}), {{0, 0, 0, 0, 0, 0, 0, 0x61}}},
      {list({D(0x6100)}), {{0, 0, 0, 0, 0, 0, 0x61, 0}}},
      {list({D(0), D(0)}), {Bytes(8, 0), Bytes(8, 0)}},
      {list({big({0, 1})}), {{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(gives(en(SIVA, be(key), c.ads, D(0x42)), reference_en(key, c.strings, plaintext)))
        << noun::debug_string(c.ads);
  }
}

TEST_F(AesJetTest, ShortKeysAreZeroExtendedAtTheTop) {
  Bytes key = key_bytes(32);
  // Zeroing the top two bytes shortens the key atom to 30 bytes. The jet must pad it at the top
  // back to the 32-byte key the reference is given.
  key[0] = 0;
  key[1] = 0;
  EXPECT_TRUE(gives(en(SIVA, be(key), D(0), D(0x42)), reference_en(key, {}, {0x42})));
}

TEST_F(AesJetTest, AtMost126AssociatedDataItems) {
  const Noun key = be(key_bytes(32));
  const auto sealed = en(SIVA, key, items(126), D(0x42));
  ASSERT_TRUE(sealed);
  EXPECT_TRUE(gives(de(SIVA, key, items(126), *sealed), T(0, 0x42)));
  // A list of 127 items makes both en and de punt, leaving the arm's own formula to answer.
  EXPECT_TRUE(gives(en(SIVA, key, items(127), D(0x42)), PUNT));
  EXPECT_TRUE(gives(de(SIVA, key, items(127), *sealed), PUNT));
}

TEST_F(AesJetTest, AlteredInputsDecline) {
  const Noun key = be(key_bytes(32));
  const Noun ads = list({D(1)});
  // The plaintext is three bytes, hence len D(3) in the cases that keep it.
  const Noun sealed = *en(SIVA, key, ads, D(0x636261));
  const Noun iv = sealed.as_cell_unchecked().head();
  const Noun cipher = sealed.as_cell_unchecked().tail().as_cell_unchecked().tail();
  const struct {
    const char* name;
    JetResult actual;
  } cases[] = {
      {"flipped ciphertext bit", de(SIVA, key, ads, iv, D(3), D(cipher.raw() ^ 1))},
      {"other associated data", de(SIVA, key, list({D(2)}), iv, D(3), cipher)},
      {"no associated data", de(SIVA, key, D(0), iv, D(3), cipher)},
      {"other length", de(SIVA, key, ads, iv, D(4), cipher)},
      {"other key size", de(DOORS[1], key, ads, iv, D(3), cipher)},
  };
  // Each altered input makes authentication fail, and de punts instead of exiting.
  for (const auto& c : cases) EXPECT_TRUE(gives(c.actual, PUNT)) << c.name;
}

TEST_F(AesJetTest, IvBytesPastTheSixteenthAreIgnored) {
  const Noun key = be(key_bytes(32));
  const Noun sealed = *en(SIVA, key, D(0), D(0x636261));
  const noun::Cell triple = sealed.as_cell_unchecked();
  // A 16-byte iv takes two words, but if its top bytes are zero it may take one, so the second
  // word falls back to 0.
  const auto iv_words = triple.head().as_indirect_unchecked().as_slice();
  // A third word holds bytes past the sixteenth; de must drop them and still decrypt.
  const Noun long_iv = big({iv_words[0], iv_words.size() > 1 ? iv_words[1] : 0, 0xdead});
  EXPECT_TRUE(gives(de(SIVA, key, D(0), long_iv, D(3), triple.tail().as_cell_unchecked().tail()),
                    T(0, 0x636261)));
}

TEST_F(AesJetTest, MalformedSamplesExitOversizedKeysDeclineAndImpossibleLengthsFail) {
  const Noun key = be(key_bytes(32));
  const Noun long_key = be(key_bytes(33));
  // 2^63 is an indirect atom, far beyond any length a stack could hold.
  const Noun indirect_len = big({uint64_t{1} << 63});
  const struct {
    const char* name;
    JetResult actual;
    JetResult expected;
  } cases[] = {
      {"en cell txt", en(SIVA, key, D(0), T(1, 2)), EXIT},
      {"en cell key", en(SIVA, T(1, 2), D(0), D(1)), EXIT},
      {"en no door", SIVA.en(context, T(0, 1, 0)), EXIT},
      {"en ads a non-zero atom", en(SIVA, key, D(5), D(1)), EXIT},
      {"en ads improper", en(SIVA, key, T(1, 2), D(1)), EXIT},
      {"en ads holding a cell", en(SIVA, key, list({T(1, 2)}), D(1)), EXIT},
      {"en key of 33 bytes", en(SIVA, long_key, D(0), D(1)), PUNT},
      {"en long key before ads", en(SIVA, long_key, D(5), D(1)), PUNT},
      {"en key of 49 bytes", en(DOORS[1], be(key_bytes(49)), D(0), D(1)), PUNT},
      {"en key of 65 bytes", en(DOORS[2], be(key_bytes(65)), D(0), D(1)), PUNT},
      {"de cell iv", de(SIVA, key, D(0), T(1, 2), D(1), D(1)), EXIT},
      {"de cell len", de(SIVA, key, D(0), D(1), T(1, 2), D(1)), EXIT},
      {"de cell txt", de(SIVA, key, D(0), D(1), D(1), T(1, 2)), EXIT},
      {"de cell key", de(SIVA, T(1, 2), D(0), D(1), D(1), D(1)), EXIT},
      {"de ads holding a cell", de(SIVA, key, list({T(1, 2)}), D(1), D(1), D(1)), EXIT},
      {"de key of 33 bytes", de(SIVA, long_key, D(0), D(1), D(1), D(1)), PUNT},
      {"de len of 2^63", de(SIVA, key, D(0), D(1), indirect_len, D(1)), FAIL},
      {"de len before ads", de(SIVA, key, D(5), D(1), indirect_len, D(1)), FAIL},
      {"de len past the stack", de(SIVA, key, D(0), D(1), D(uint64_t{1} << 40), D(1)), FAIL},
  };
  // Malformed shapes exit, keys longer than the door's size punt, and lengths too large to
  // allocate fail. The "before ads" cases show that the key and len checks decide the outcome even
  // when ads is the invalid D(5).
  for (const auto& c : cases) EXPECT_TRUE(gives(c.actual, c.expected)) << c.name;
}

TEST_F(AesJetTest, SampleAtomsAreLeftUnchanged) {
  const Noun key = be(key_bytes(32));
  const Noun ads = list({big({1, 2}), D(3)});
  const Noun txt = big({4, 5, 6});
  const Noun sealed = *en(SIVA, key, ads, txt);
  // Both jets run on the same sample atoms before they are checked.
  ASSERT_TRUE(de(SIVA, key, ads, sealed));
  // Each sample is compared with a freshly built equal, so a jet that wrote into its sample atoms
  // would fail here.
  EXPECT_TRUE(equal(key, be(key_bytes(32))));
  EXPECT_TRUE(equal(ads, list({big({1, 2}), D(3)})));
  EXPECT_TRUE(equal(txt, big({4, 5, 6})));
}

}  // namespace
}  // namespace vm::jets::lock::aes
