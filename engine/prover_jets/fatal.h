#pragma once
// The fatal error of an invariant breach inside a prover routine.

#include <source_location>
#include <string>

namespace prover_jets {

// Throws vm::Panic with `message`; the prover's messages carry no build revision.
[[noreturn]] void fatal(std::string message,
                        std::source_location where = std::source_location::current());

}  // namespace prover_jets
