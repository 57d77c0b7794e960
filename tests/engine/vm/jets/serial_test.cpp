/*
 * Tests the jam and cue jets, which turn a noun into one atom and rebuild it. Known pairs are
 * checked both ways, and nouns with multi-word atoms and repeated subtrees must survive a round
 * trip. Bad input to cue must fail the same way the decoder does, as must subjects that have no
 * sample.
 */
#include "vm/jets/serial.h"

#include <gtest/gtest.h>

#include "engine/vm/jets/jet_fixture.h"

namespace vm::jets::serial {
namespace {

using noun::D;
using noun::Noun;
using testing::EXIT;

class SerialJetTest : public testing::JetFixture {};

TEST_F(SerialJetTest, JamAndCueKnownNouns) {
  const struct {
    Noun noun;
    Noun jam;
  } cases[] = {
      {D(0), D(2)},
      {D(1), D(12)},
      {D(2), D(72)},
      {T(0, 0), D(41)},
      {T(1, 2), D(4657)},
      {T(T(1, 2), T(1, 2)), D(4835525)},
  };
  // Each pair is checked in both directions: jam of the noun gives the atom, and cue of the atom
  // gives the noun back.
  for (const auto& c : cases) {
    EXPECT_TRUE(gives(jet_jam(context, gate(c.noun)), c.jam)) << debug_string(c.noun);
    EXPECT_TRUE(gives(jet_cue(context, gate(c.jam)), c.noun)) << debug_string(c.jam);
  }
}

TEST_F(SerialJetTest, CueInvertsJam) {
  // Repeated multi-word atoms and repeated cells are included, so the round trip covers subtrees
  // that appear more than once.
  const Noun nouns[] = {big({0, 1}), T(big({1, 2, 3}), T(4, 5), big({1, 2, 3})), T(0, T(1, 2), T(1, 2))};
  for (const Noun noun : nouns) {
    const auto jammed = jet_jam(context, gate(noun));
    ASSERT_TRUE(jammed);
    EXPECT_TRUE(gives(jet_cue(context, gate(*jammed)), noun)) << debug_string(noun);
  }
}

TEST_F(SerialJetTest, CueFailsTheWayTheDecoderDoes) {
  // Cue can fail as BAIL_FAIL as well as with a plain exit, depending on the input.
  const JetResult fail = std::unexpected(BAIL_FAIL);
  const struct {
    Noun sample;
    JetResult expected;
  } cases[] = {
      {T(1, 2), EXIT},
      {D(0), EXIT},
      {D(371), EXIT},
      {D(1539), fail},
  };
  for (const auto& c : cases) EXPECT_TRUE(gives(jet_cue(context, gate(c.sample)), c.expected)) << debug_string(c.sample);
  // A bare atom subject has no sample axis, so both jets exit.
  EXPECT_TRUE(gives(jet_cue(context, D(3)), EXIT));
  EXPECT_TRUE(gives(jet_jam(context, D(3)), EXIT));
}

}  // namespace
}  // namespace vm::jets::serial
