#pragma once
// Jet tests: samples built from byte strings in either order, lists and gates
// around a sample, calls of a jet on such a gate, and tables of cases that
// name the product or failure each call must give.

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "engine/vm/nock_fixture.h"
#include "engine/vm_crypto/hex.h"
#include "vm/jets.h"

namespace vm::testing {

struct JetCase {
  const char* name;
  jets::Jet jet;
  noun::Noun sample;
  jets::JetResult expected;
};

class JetFixture : public NockFixture {
 protected:
  using NockFixture::NockFixture;

  // The atom whose byte i is bytes[i].
  noun::Noun le(std::span<const uint8_t> bytes) {
    return noun::Atom::from_le_bytes(context.stack, bytes);
  }
  noun::Noun le_hex(std::string_view hex) { return le(test_hex::bytes(hex)); }
  // The atom whose big-endian form is bytes: the hex text read as a number.
  noun::Noun be(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> reversed(bytes.rbegin(), bytes.rend());
    return le(reversed);
  }
  noun::Noun be_hex(std::string_view hex) { return be(test_hex::bytes(hex)); }
  // A cord: the text's bytes, first byte least significant.
  noun::Noun cord(std::string_view text) { return le(test_hex::of(text)); }

  // A Hoon list of the nouns.
  noun::Noun list(std::span<const noun::Noun> items) {
    noun::Noun result = noun::D(0);
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
      result = noun::Cell::new_(context.stack, *item, result);
    }
    return result;
  }
  noun::Noun list(std::initializer_list<noun::Noun> items) {
    return list(std::span<const noun::Noun>(items.begin(), items.size()));
  }

  // A gate [battery [sample context]] with an empty battery and context.
  noun::Noun gate(noun::Noun sample) { return T(0, sample, 0); }

  jets::JetResult call(jets::Jet jet, noun::Noun sample) { return jet(context, gate(sample)); }
  // A call with the pair sample [head tail].
  jets::JetResult call(jets::Jet jet, noun::Noun head, noun::Noun tail) {
    return call(jet, T(head, tail));
  }

  ::testing::AssertionResult gives(jets::JetResult actual, const jets::JetResult& expected) {
    if (actual.has_value() != expected.has_value()) {
      return ::testing::AssertionFailure() << render(actual) << " != " << render(expected);
    }
    if (!actual) {
      if (actual.error() == expected.error()) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << render(actual) << " != " << render(expected);
    }
    return equal(*actual, *expected);
  }

  void check(std::span<const JetCase> cases) {
    for (const JetCase& c : cases) EXPECT_TRUE(gives(call(c.jet, c.sample), c.expected)) << c.name;
  }

 private:
  static std::string render(const jets::JetResult& result) {
    return result ? noun::debug_string(*result) : jets::debug_string(result.error());
  }
};

inline const jets::JetResult PUNT = std::unexpected(jets::JetErr::punt());
inline const jets::JetResult EXIT = std::unexpected(jets::BAIL_EXIT);
inline const jets::JetResult FAIL = std::unexpected(jets::BAIL_FAIL);

}  // namespace vm::testing
