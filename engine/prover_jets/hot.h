#pragma once
// The prover's hot-jet table: the 80 arms of the kernel's prover library that
// every serf thread jets, put after the standard rows in its combined hot-jet
// list. Every path begins k138 one two tri qua pen; every axis is 1.

#include <cstddef>
#include <vector>

#include "vm/jets/hot.h"

namespace prover_jets::hot {

inline constexpr size_t PROVER_ROW_COUNT = 80;

// Copies of the static rows in table order; their paths and jets are static.
std::vector<vm::jets::hot::HotEntry> produce_prover_hot_state();

// The hot rows a kernel is given: the standard rows, then the prover's.
std::vector<vm::jets::hot::HotEntry> kernel_hot_rows();

}  // namespace prover_jets::hot
