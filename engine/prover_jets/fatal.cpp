/*
 * Raises a prover invariant breach as a vm::Panic carrying the caller's source location.
 */
#include "prover_jets/fatal.h"

#include <utility>

#include "vm/panic.h"

namespace prover_jets {

void fatal(std::string message, std::source_location where) {
  throw vm::Panic(std::move(message), where, "None");
}

}  // namespace prover_jets
