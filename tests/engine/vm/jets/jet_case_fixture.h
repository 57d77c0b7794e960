#pragma once
// Tables of jet calls: each case calls a jet on a gate around its sample and
// names the product or failure it must give.

#include <span>

#include "engine/vm/jets/lock/crypto_fixture.h"

namespace vm::testing {

struct JetCase {
  const char* name;
  jets::Jet jet;
  noun::Noun sample;
  jets::JetResult expected;
};

class JetCaseFixture : public CryptoJetFixture {
 protected:
  jets::JetResult call(jets::Jet jet, noun::Noun sample) { return jet(context, gate(sample)); }

  void check(std::span<const JetCase> cases) {
    for (const JetCase& c : cases) EXPECT_TRUE(gives(call(c.jet, c.sample), c.expected)) << c.name;
  }
};

}  // namespace vm::testing
