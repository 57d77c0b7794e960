/*
 * Checks the RFC 8032 key, shared-secret, signing and verifying jets (puck, shar, sign, veri) on
 * the fixture's context. Each helper wraps its arguments in a gate and calls one jet. The vectors
 * are read from hex into atoms, so the tests also fix which byte order each jet uses for input and
 * output. Further tests show that short seeds act as if zero-extended, that shar gives both
 * parties the same secret, and how each arm answers oversized, cell-shaped or invalid input.
 */
#include "vm/jets/lock/ed.h"

#include <gtest/gtest.h>

#include "engine/vm/jets/jet_fixture.h"
#include "engine/vm_crypto/rfc8032.h"

namespace vm::jets::lock::ed {
namespace {

using noun::D;
using noun::Noun;
using testing::EXIT;
using testing::PUNT;

using test_vectors::kRfc8032;

// Each helper builds the arm's sample as a cell of its arguments, in the order shown, and calls
// the jet on a gate holding it. This lets table rows be written as plain calls.
class EdJetTest : public testing::JetFixture {
 protected:
  JetResult puck(Noun seed) { return jet_puck(context, gate(seed)); }
  JetResult shar(Noun public_key, Noun seed) {
    return jet_shar(context, gate(T(public_key, seed)));
  }
  JetResult sign(Noun message, Noun seed) { return jet_sign(context, gate(T(message, seed))); }
  JetResult veri(Noun signature, Noun message, Noun public_key) {
    return jet_veri(context, gate(T(signature, message, public_key)));
  }
  // An atom of n significant bytes.
  Noun bytes_long(size_t n) {
    // Every byte is 0x11, so the top byte is nonzero and the atom keeps all n bytes instead of
    // being trimmed to fewer.
    std::vector<uint8_t> bytes(n, 0x11);
    return le(bytes);
  }
};

TEST_F(EdJetTest, Rfc8032KeysAndSignaturesThroughTheJets) {
  for (const auto& rfc : kRfc8032) {
    SCOPED_TRACE(rfc.public_key);
    const Noun seed = le_hex(rfc.seed);
    const Noun message = le_hex(rfc.message);
    // puck derives the public key from the seed, and the expected key is read little-endian like
    // the seed.
    EXPECT_TRUE(gives(puck(seed), le_hex(rfc.public_key)));
    // sign reads its signature out big-endian; veri reads its input little-endian.
    EXPECT_TRUE(gives(sign(message, seed), be_hex(rfc.signature)));
    // 0 is veri's accepting answer; the same hex read big-endian is a different atom, so it is
    // rejected with 1.
    EXPECT_TRUE(gives(veri(le_hex(rfc.signature), message, le_hex(rfc.public_key)), D(0)));
    EXPECT_TRUE(gives(veri(be_hex(rfc.signature), message, le_hex(rfc.public_key)), D(1)));
  }
}

TEST_F(EdJetTest, ShortSeedsAreZeroExtended) {
  // Byte 0 is the low byte of a little-endian atom, so this array is the atom 7 written out to 32
  // bytes.
  std::vector<uint8_t> seed(32, 0);
  seed[0] = 7;
  // A zero seed and a seed of 32 zero bytes give the same key, so a seed shorter than 32 bytes is
  // neither rejected nor treated differently.
  EXPECT_TRUE(gives(puck(D(0)), *puck(le(std::vector<uint8_t>(32, 0)))));
  EXPECT_TRUE(gives(puck(D(7)), *puck(le(seed))));
  EXPECT_TRUE(gives(sign(D(5), D(7)), *sign(D(5), le(seed))));
}

TEST_F(EdJetTest, SharIsTheSameSecretFromEitherSide) {
  // Two different vector seeds stand in as the two parties.
  const Noun x = le_hex(kRfc8032[0].seed);
  const Noun y = le_hex(kRfc8032[1].seed);
  const auto xy = shar(*puck(x), y);
  ASSERT_TRUE(xy);
  EXPECT_TRUE(gives(shar(*puck(y), x), *xy));
  // shar answers 0 for a key that is not a point, so a nonzero secret shows the exchange did not
  // fail on both sides.
  EXPECT_FALSE(same(*xy, D(0)));
}

TEST_F(EdJetTest, OversizedOrInvalidInputsFollowEachArmsRule) {
  const Noun seed = le_hex(kRfc8032[2].seed);
  const Noun key = le_hex(kRfc8032[2].public_key);
  const Noun message = le_hex(kRfc8032[2].message);
  const Noun signature = le_hex(kRfc8032[2].signature);
  // y = 2^255 - 1 is not below the field prime.
  const Noun not_a_point = le(std::vector<uint8_t>(32, 0xff));
  // Every call runs while the table is built, so the loop only compares. An oversized seed exits
  // in every arm, but an oversized shar key punts; with both oversized the exit wins, so the seed
  // is checked first. veri answers 1 for a long signature, a long or invalid key, or a wrong
  // message. Cells where atoms belong, and an atom where veri expects a triple, exit.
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
