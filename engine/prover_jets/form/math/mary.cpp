/*
 * Copies each n-word element of a row-major matrix of len rows and cols columns into its
 * transposed place, filling one output row at a time.
 */
#include "prover_jets/form/math/mary.h"

#include <algorithm>

namespace prover_jets::form::math::mary {

void transpose(std::span<const uint64_t> in, uint64_t n, uint64_t len, uint64_t cols,
               std::span<uint64_t> out) {
  const uint64_t row_words = n * len;
  for (uint64_t i = 0; i < cols; ++i) {
    uint64_t* row = out.data() + i * row_words;
    for (uint64_t j = 0; j < len; ++j) {
      // Element (j, i) of the input. For example, n=2, cols=3, j=1, i=2 starts at word (3+2)·2 =
      // 10.
      const uint64_t* element = in.data() + (j * cols + i) * n;
      std::copy_n(element, n, row + j * n);
    }
  }
}

}  // namespace prover_jets::form::math::mary
