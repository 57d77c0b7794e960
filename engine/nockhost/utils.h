#pragma once
// The serf's interpreter context.

#include <optional>
#include <span>
#include <vector>

#include "nockhost/noun/slab.h"
#include "vm/interpreter.h"
#include "vm/jets/cold.h"
#include "vm/jets/hot.h"
#include "vm/mem.h"
#include "vm/trace.h"

namespace nockhost::utils {

// A context on `stack` with the host's print hook, a new cancel token, hot and
// warm jet state from `hot_rows` and `cold`, an empty memo cache, and the set
// of test-jet paths read from `test_jets` (one path per slab; duplicates count
// once). Builds in the stack's current frame.
vm::interpreter::Context create_context(vm::mem::NockStack stack,
                                        std::span<const vm::jets::hot::HotEntry> hot_rows,
                                        vm::jets::cold::Cold cold,
                                        std::optional<vm::trace::TraceInfo> trace_info,
                                        std::vector<noun::slab::NounSlab> test_jets);

}  // namespace nockhost::utils
