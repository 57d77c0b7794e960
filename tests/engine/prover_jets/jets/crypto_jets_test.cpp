/*
 * Tests argon2_jet, which takes its tag length, type, version and costs from a door's sample, and
 * its message and salt from the gate's sample. The fixture builds that subject from an Argon2Call.
 * The tests check known tags for the d, i and id types and for version 0x10, and show which bits
 * of the version and costs are read. They also check that out-of-range parameters, malformed octs
 * and a subject without a door all exit.
 */
#include "prover_jets/jets/crypto_jets.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/prover_jets/jets/prover_jet_fixture.h"

namespace prover_jets::jets::crypto_jets {
namespace {

using vm::noun::D;
using vm::noun::Noun;
using vm::testing::EXIT;

// The inputs of a call; every field is an item of the gate's or the door's
// sample as the kernel passes it.
struct Argon2Call {
  // Fields run in the door sample's order through associated_data; message and salt together form
  // the gate sample.
  Noun tag_length;
  Noun type;
  Noun version;
  Noun parallelism;
  Noun memory;
  Noun time;
  Noun secret;
  Noun associated_data;
  Noun message;
  Noun salt;
};

class Argon2JetTest : public testing::ProverJetFixture {
 protected:
  // [len data]: data's bytes are read from its most significant.
  Noun octs(const std::vector<uint8_t>& bytes) { return T(D(bytes.size()), be(bytes)); }
  Noun octs(size_t count, uint8_t byte) { return octs(std::vector<uint8_t>(count, byte)); }
  // The bytes of the text stay in order, so the first character becomes the most significant byte.
  Noun text(std::string_view text) { return octs(std::vector<uint8_t>(text.begin(), text.end())); }

  // The RFC 9106 test inputs for a type.
  Argon2Call rfc(std::string_view type) {
    // The defaults are a 32-byte tag, version 0x13, 4 lanes, 32 KiB of memory, 3 passes, an 8-byte
    // secret, 12 bytes of data, a 32-byte message and a 16-byte salt.
    return {D(32),         cord(type),    D(0x13),        D(4),           D(32),
            D(3),          octs(8, 0x03), octs(12, 0x04), octs(32, 0x01), octs(16, 0x02)};
  }
  // [battery [[message salt] door]], the door's sample at subject axis 30.
  Noun subject(const Argon2Call& c) {
    const Noun door_sample = T(c.tag_length, c.type, c.version, c.parallelism, c.memory, c.time,
                               c.secret, c.associated_data);
    // The gate sample [message salt] sits at axis 6. The door [0 [door_sample 0]] sits at axis 7,
    // which puts its sample at the head of axis 15, that is, axis 30.
    return T(0, T(c.message, c.salt), T(0, door_sample, 0));
  }
  vm::jets::JetResult hash(const Argon2Call& c) { return argon2_jet(context, subject(c)); }
  // Expected tags are read from hex as little-endian atoms.
  Noun tag(std::string_view hex) { return le_hex(hex); }
};

TEST_F(Argon2JetTest, ComputesTheRfcVectors) {
  EXPECT_TRUE(gives(hash(rfc("d")),
                    tag("512b391b6f1162975371d30919734294f868e3be3984f3c1a13a4db9fabe4acb")));
  EXPECT_TRUE(gives(hash(rfc("i")),
                    tag("c814d9d1dc7f37aa13f0d77f2494bda1c8de6b016dd388d29952a4c4672b6ce8")));
  EXPECT_TRUE(gives(hash(rfc("id")),
                    tag("0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659")));
}

TEST_F(Argon2JetTest, ComputesVersion10) {
  // argon2i, version 0x10, t = 2, m = 2^16 KiB, p = 1, no secret or data.
  const Argon2Call c{D(32), cord("i"), D(0x10),       D(1),           D(1 << 16),
                     D(2),  T(0, 0),   T(0, 0),       text("password"), text("somesalt")};
  EXPECT_TRUE(gives(hash(c),
                    tag("f6c4db4a54e2a370627aff3db6176b94a2a209a62c8e36152711802f7b30c694")));
}

TEST_F(Argon2JetTest, ReadsParametersAsTheGateDoes) {
  const Argon2Call base = rfc("id");
  const auto with = [&](auto change) {
    Argon2Call c = base;
    change(c);
    return hash(c);
  };
  // The id-type result under the defaults is the reference for the variations below.
  const auto reference = hash(base);
  ASSERT_TRUE(reference.has_value());
  // Only the low 8 bits of the version and the low 32 of the costs count.
  EXPECT_TRUE(gives(with([&](Argon2Call& c) { c.version = D(0x113); }), *reference));
  // 2^32 + 32 truncates to 32, the default memory, so the tag matches the reference.
  EXPECT_TRUE(gives(with([&](Argon2Call& c) { c.memory = D((uint64_t{1} << 32) + 32); }),
                    *reference));
  // 2^32 + 16 truncates to 16, which two lanes accept at 8 per lane.
  EXPECT_TRUE(with([&](Argon2Call& c) {
                c.memory = D((uint64_t{1} << 32) + 16);
                c.parallelism = D(2);
              }).has_value());
  EXPECT_TRUE(with([&](Argon2Call& c) { c.secret = T(0, 0), c.associated_data = T(0, 0); })
                  .has_value());
  // An 8-byte salt is accepted, while the 7-byte salt below is refused.
  EXPECT_TRUE(with([&](Argon2Call& c) { c.salt = octs(8, 0x02); }).has_value());
}

TEST_F(Argon2JetTest, RefusesWhatArgon2CannotTake) {
  // Each case replaces one field of the id defaults through a member pointer. Unlike the costs,
  // the tag length is not truncated, so 2^32 + 32 exits. Memory 31 falls below 8 per lane for the
  // default 4 lanes.
  const struct {
    const char* name;
    Noun Argon2Call::*field;
    Noun value;
  } cases[] = {
      {"version 0x14", &Argon2Call::version, D(0x14)},
      {"type di", &Argon2Call::type, cord("di")},
      {"type D", &Argon2Call::type, cord("D")},
      {"type a cell", &Argon2Call::type, T(1, 2)},
      {"tag of 3 bytes", &Argon2Call::tag_length, D(3)},
      {"tag of 2^32 + 32 bytes", &Argon2Call::tag_length, D((uint64_t{1} << 32) + 32)},
      {"tag length of two words", &Argon2Call::tag_length, big({32, 1})},
      {"salt of 7 bytes", &Argon2Call::salt, octs(7, 0x02)},
      {"salt padded to 4 bytes", &Argon2Call::salt, T(4, 0x10203)},
      {"data wider than its length", &Argon2Call::message, T(2, 0x10203)},
      {"length past 32 bits", &Argon2Call::message, T(uint64_t{1} << 32, 1)},
      {"message not a pair", &Argon2Call::message, D(5)},
      {"memory below 8 per lane", &Argon2Call::memory, D(31)},
      {"no passes", &Argon2Call::time, D(0)},
      {"no lanes", &Argon2Call::parallelism, D(0)},
  };
  for (const auto& c : cases) {
    Argon2Call call = rfc("id");
    call.*c.field = c.value;
    EXPECT_TRUE(gives(hash(call), EXIT)) << c.name;
  }
  // In [0 0 0], atoms stand where the gate sample and the door must be cells.
  EXPECT_TRUE(gives(argon2_jet(context, T(0, 0, 0)), EXIT)) << "no door";
}

}  // namespace
}  // namespace prover_jets::jets::crypto_jets
