#include "vm/jets/lock/ed.h"

#include <gtest/gtest.h>

#include "engine/vm/jets/lock/crypto_fixture.h"

namespace vm::jets::lock::ed {
namespace {

using noun::D;
using noun::Noun;
using testing::EXIT;
using testing::PUNT;

struct Rfc8032Case {
  std::string_view seed;
  std::string_view public_key;
  std::string_view message;
  std::string_view signature;
};

// RFC 8032 section 7.1, tests 1 to 3.
constexpr Rfc8032Case RFC8032[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
     "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
     "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
     "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

class EdJetTest : public testing::CryptoJetFixture {
 protected:
  JetResult puck(Noun seed) { return jet_puck(context, gate(seed)); }
  JetResult shar(Noun public_key, Noun seed) { return jet_shar(context, gate(T(public_key, seed))); }
  JetResult sign(Noun message, Noun seed) { return jet_sign(context, gate(T(message, seed))); }
  JetResult veri(Noun signature, Noun message, Noun public_key) {
    return jet_veri(context, gate(T(signature, message, public_key)));
  }
  // An atom of n significant bytes.
  Noun bytes_long(size_t n) {
    std::vector<uint8_t> bytes(n, 0x11);
    return le(bytes);
  }
};

TEST_F(EdJetTest, Rfc8032KeysAndSignaturesThroughTheJets) {
  for (const auto& rfc : RFC8032) {
    SCOPED_TRACE(rfc.public_key);
    const Noun seed = le_hex(rfc.seed);
    const Noun message = le_hex(rfc.message);
    EXPECT_TRUE(gives(puck(seed), le_hex(rfc.public_key)));
    // sign reads its signature out big-endian; veri reads its input little-endian.
    EXPECT_TRUE(gives(sign(message, seed), be_hex(rfc.signature)));
    EXPECT_TRUE(gives(veri(le_hex(rfc.signature), message, le_hex(rfc.public_key)), D(0)));
    EXPECT_TRUE(gives(veri(be_hex(rfc.signature), message, le_hex(rfc.public_key)), D(1)));
  }
}

TEST_F(EdJetTest, ShortSeedsAreZeroExtended) {
  std::vector<uint8_t> seed(32, 0);
  seed[0] = 7;
  EXPECT_TRUE(gives(puck(D(0)), *puck(le(std::vector<uint8_t>(32, 0)))));
  EXPECT_TRUE(gives(puck(D(7)), *puck(le(seed))));
  EXPECT_TRUE(gives(sign(D(5), D(7)), *sign(D(5), le(seed))));
}

TEST_F(EdJetTest, SharIsTheSameSecretFromEitherSide) {
  const Noun x = le_hex(RFC8032[0].seed);
  const Noun y = le_hex(RFC8032[1].seed);
  const auto xy = shar(*puck(x), y);
  ASSERT_TRUE(xy);
  EXPECT_TRUE(gives(shar(*puck(y), x), *xy));
  EXPECT_FALSE(same(*xy, D(0)));
}

TEST_F(EdJetTest, OversizedOrInvalidInputsFollowEachArmsRule) {
  const Noun seed = le_hex(RFC8032[2].seed);
  const Noun key = le_hex(RFC8032[2].public_key);
  const Noun message = le_hex(RFC8032[2].message);
  const Noun signature = le_hex(RFC8032[2].signature);
  // y = 2^255 - 1 is not below the field prime.
  const Noun not_a_point = le(std::vector<uint8_t>(32, 0xff));
  const struct {
    const char* name;
    JetResult actual;
    JetResult expected;
  } cases[] = {
      {"puck 33-byte seed", puck(bytes_long(33)), EXIT},
      {"puck cell", puck(T(1, 2)), EXIT},
      {"shar 33-byte key", shar(bytes_long(33), seed), PUNT},
      {"shar 33-byte seed", shar(key, bytes_long(33)), EXIT},
      {"shar seed tested first", shar(bytes_long(33), bytes_long(33)), EXIT},
      {"shar key not a point", shar(not_a_point, seed), D(0)},
      {"shar cell", shar(T(1, 2), seed), EXIT},
      {"sign 33-byte seed", sign(message, bytes_long(33)), EXIT},
      {"sign cell message", sign(T(1, 2), seed), EXIT},
      {"veri 65-byte signature", veri(bytes_long(65), message, key), D(1)},
      {"veri 33-byte key", veri(signature, message, bytes_long(33)), D(1)},
      {"veri key not a point", veri(signature, message, not_a_point), D(1)},
      {"veri other message", veri(signature, D(0x82ae), key), D(1)},
      {"veri cell message", veri(signature, T(1, 2), key), EXIT},
      {"veri cell key", veri(signature, message, T(1, 2)), EXIT},
      {"veri cell signature", veri(T(1, 2), message, key), EXIT},
      {"veri atom sample", jet_veri(context, gate(D(4))), EXIT},
  };
  for (const auto& c : cases) EXPECT_TRUE(gives(c.actual, c.expected)) << c.name;
}

}  // namespace
}  // namespace vm::jets::lock::ed
