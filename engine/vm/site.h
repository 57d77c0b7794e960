#pragma once
// Call sites: a gate resolved once (battery, context and, when it is safe, a
// jet) and then called with many samples. A site refers to nouns on the
// context's NockStack and is valid within the frame that built it.

#include <expected>
#include <optional>

#include "vm/jets.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace vm::site {

struct SiteJet {
  jets::Jet jet;
  bool test;
};

struct Site {
  // Axis 2 of the gate: its battery, which is also its arm's formula.
  noun::Noun battery;
  // Axis 7 of the gate.
  noun::Noun context;
  // The kept jet's row path; 0 without a jet.
  noun::Noun path;
  std::optional<SiteJet> jet;

  // The site of `gate`, or BAIL_EXIT for a noun without axes 2 and 7. A jet
  // is kept only when every core built from the gate with another sample
  // matches it as well: its chain does not look at the sample.
  static std::expected<Site, jets::JetErr> new_(interpreter::Context& context, noun::Noun& gate);
};

// Calls the site's gate with `sample`: the kept jet's outcome as it is (Punt
// included), checked against the arm for a test jet (Jest when they differ), or
// the arm evaluated on [battery sample context].
jets::JetResult site_slam(interpreter::Context& context, const Site& site, noun::Noun sample);

}  // namespace vm::site
