#pragma once
// nock-tool jet NAMES SUBJECT: calls a jet of the standard or the prover
// hot-jet table on a subject. NAMES are the last arm names of the row's path,
// separated by spaces ("shax", "siva en", "tip5-lib hash-10"); the first row
// whose path ends with them is used, standard rows first.

#include <optional>
#include <string>
#include <string_view>

#include "vm/interpreter.h"
#include "vm/jets.h"

namespace nock_tool {

// The jet of the first row whose path ends with `names`; none when no row
// does.
std::optional<vm::jets::Jet> find_jet(std::string_view names);

// What the command prints: the product's text, "punt", or the failure; none
// when the text would be longer than `limit`.
struct JetReport {
  bool failed;
  std::string text;
};
std::optional<JetReport> call_jet(vm::interpreter::Context& context, vm::jets::Jet jet, vm::noun::Noun subject,
                                  uint64_t limit);

}  // namespace nock_tool
