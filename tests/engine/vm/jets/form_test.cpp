/*
 * Tests the scow jet on a gate whose sample is [aura atom]. With aura UD the atom comes back as a
 * tape of its digits grouped in threes by dots. Any other direct aura punts. A cell in either
 * place, an indirect aura, or a subject that is not a gate exits.
 */
#include "vm/jets/form.h"

#include <gtest/gtest.h>

#include "engine/vm/jets/jet_fixture.h"

namespace vm::jets::form {
namespace {

using noun::D;
using noun::Noun;
using testing::EXIT;
using testing::PUNT;

constexpr uint64_t UD = 0x6475;
constexpr uint64_t UX = 0x7875;

class FormJetTest : public testing::JetFixture {
 protected:
  // Puts [aura atom] in the sample of a bare gate, so each case reaches jet_scow the way a call
  // does.
  JetResult scow(Noun aura, Noun atom) { return jet_scow(context, gate(T(aura, atom))); }
};

// The rendering itself is vm::ud's; here it becomes a tape.
TEST_F(FormJetTest, UdRendersAsATape) {
  const struct {
    Noun atom;
    std::string_view text;
  } cases[] = {
      {D(0), "0"},
      {D(999), "999"},
      {D(1234567), "1.234.567"},
      {big({0, 1}), "18.446.744.073.709.551.616"},
  };
  // The last case, big({0, 1}), is 2^64, one past a single word, so the rendering must span two
  // words.
  for (const auto& c : cases) EXPECT_TRUE(gives(scow(D(UD), c.atom), noun::tape(context.stack, c.text))) << c.text;
}

TEST_F(FormJetTest, OtherAurasDeclineAndMalformedSamplesExit) {
  const struct {
    Noun aura;
    Noun atom;
    JetResult expected;
  } cases[] = {
      {D(UX), D(10), PUNT},
      {D(0), D(10), PUNT},
      {big({uint64_t{1} << 63}), D(10), EXIT},
      {D(UD), T(1, 2), EXIT},
      {T(1, 2), D(10), EXIT},
  };
  for (const auto& c : cases) EXPECT_TRUE(gives(scow(c.aura, c.atom), c.expected)) << debug_string(c.aura);
  // A bare atom has no sample at axis 6 to read, so the jet exits on it rather than punting.
  EXPECT_TRUE(gives(jet_scow(context, D(3)), EXIT));
}

}  // namespace
}  // namespace vm::jets::form
