#pragma once
// Which instruction set the prover's vector code runs on: chosen once at run
// time, so one build runs on any x86-64 processor and takes AVX2 where the
// processor has it.

#include <cstdint>

namespace prover_jets::form::math::lanes {

// Baseline x86-64, or AVX2 four words at a time.
enum class Lanes : uint8_t { Scalar, Avx2 };

// Avx2 where the processor has it, else Scalar.
Lanes fastest_lanes();
bool lanes_supported(Lanes lanes);

}  // namespace prover_jets::form::math::lanes
