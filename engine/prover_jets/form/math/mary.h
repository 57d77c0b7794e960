#pragma once
// Word-level reshaping of mary data: the transpose of a matrix of n-word
// elements, written straight into the product's data words.

#include <cstdint>
#include <span>

namespace prover_jets::form::math::mary {

// Transposes the len rows of cols elements of n words each held in `in`: out
// gets cols rows of len elements, out[i·n·len + j·n + k] = in[(j·cols + i)·n +
// k]. `in` needs len·cols·n words and `out` as many.
void transpose(std::span<const uint64_t> in, uint64_t n, uint64_t len, uint64_t cols,
               std::span<uint64_t> out);

}  // namespace prover_jets::form::math::mary
