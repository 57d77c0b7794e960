#pragma once
// A mary: a flat matrix of `len` rows of `step` words each, row r being words
// r·step .. (r+1)·step - 1. A mary whose rows hold k Felts has step 3k.

#include <cstdint>
#include <span>

namespace prover_jets::form::mary {

// Read-only view of a mary noun's data words (step·len of them).
struct MarySlice {
  std::span<const uint64_t> dat;
  uint32_t step = 0;
  uint32_t len = 0;
};

}  // namespace prover_jets::form::mary
