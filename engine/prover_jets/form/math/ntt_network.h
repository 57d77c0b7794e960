#pragma once
// The butterfly stages of the radix-2 transform, in an order that keeps the
// working set in the first-level cache: the stages that pair nearby positions
// run block by block, and the later ones a few at a time on narrow columns
// (all positions of one residue range modulo a stride). Every butterfly is the
// one of the plain network, with the same twiddle and the same three field
// operations, so the output is the plain network's word for word, raw input
// words included; only the order in which independent butterflies run differs.
//
// `Lanes` supplies COLUMNS, the width of the columns its later stages take
// (a multiple of four), FIRST_STAGES_END, a power of two >= 4, and the
// stages of one block:
//   butterflies(low, high, tw, count), count a multiple of four: for i < count,
//     t = bmul(tw[i], high[i]); u = low[i]; low[i] = badd(u, t); high[i] = bsub(u, t);
//   first_stages(a, block, tw): the stages of half-width below
//     FIRST_STAGES_END on a block of `block` words (a power of two >= 2).
// The template is instantiated once per instruction set, each in its own
// source file compiled for it, so it includes nothing of its own.

namespace prover_jets::form::math::ntt_network {

// The stages that run block by block: blocks of 2^12 words (32 KiB).
inline constexpr uint64_t LOG_BLOCK = 12;
// The later stages go GROUP at a time over Lanes::COLUMNS adjacent columns:
// 2^8 rows of one or two cache lines each.
inline constexpr uint64_t GROUP = 8;

// One butterfly of the network.
inline void butterfly(poly::Belt& low, poly::Belt& high, poly::Belt tw) {
  const poly::Belt t = poly::bmul(tw, high);
  const poly::Belt u = low;
  low = poly::badd(u, t);
  high = poly::bsub(u, t);
}

// Stages 0 and 1 on the four words at q: their twiddles are 1, 1 and w4, and
// a product by 1 is the reduction below p.
inline void first_two_stages_of_quad(poly::Belt* q, poly::Belt w4) {
  const poly::Belt t1 = poly::reduce64(q[1]);
  const poly::Belt t3 = poly::reduce64(q[3]);
  const poly::Belt s0 = poly::badd(q[0], t1);
  const poly::Belt s1 = poly::bsub(q[0], t1);
  const poly::Belt s2 = poly::badd(q[2], t3);
  const poly::Belt s3 = poly::bsub(q[2], t3);
  const poly::Belt u2 = poly::reduce64(s2);
  const poly::Belt u3 = poly::bmul(w4, s3);
  q[0] = poly::badd(s0, u2);
  q[2] = poly::bsub(s0, u2);
  q[1] = poly::badd(s1, u3);
  q[3] = poly::bsub(s1, u3);
}

// The stages of half-width 1 and 2 on a block of `block` words (only the
// first when block is 2), a quad of words at a time.
inline void first_two_stages(poly::Belt* a, uint64_t block, const poly::Belt* tw) {
  if (block == 2) {
    butterfly(a[0], a[1], tw[1]);
    return;
  }
  const poly::Belt w4 = tw[3];
  for (uint64_t i = 0; i < block; i += 4) first_two_stages_of_quad(a + i, w4);
}

template <class Lanes>
struct Network {
  static constexpr uint64_t COLUMNS = Lanes::COLUMNS;

  // The stages of half-width 1 .. block/2 on one block of `block` words.
  static void block_stages(poly::Belt* a, uint64_t block, const poly::Belt* tw) {
    Lanes::first_stages(a, block, tw);
    for (uint64_t half = Lanes::FIRST_STAGES_END; half < block; half <<= 1) {
      for (uint64_t g = 0; g < block; g += 2 * half) {
        Lanes::butterflies(a + g, a + g + half, tw + half, half);
      }
    }
  }

  // Stages first .. first + count - 1 on the columns c0 .. c0 + COLUMNS - 1
  // of the 2^count rows of one group, row t starting at `rows_start` +
  // t·2^first. The rows are copied into a dense buffer for the work: at
  // their power-of-two stride they would all fall in one cache set.
  static void column_stages(poly::Belt* rows_start, uint64_t first, uint64_t count,
                            const poly::Belt* tw_columns) {
    const uint64_t stride = uint64_t{1} << first;
    const uint64_t rows = uint64_t{1} << count;
    alignas(64) poly::Belt dense[(uint64_t{1} << GROUP) * COLUMNS];
    for (uint64_t t = 0; t < rows; ++t) {
      for (uint64_t c = 0; c < COLUMNS; ++c) dense[t * COLUMNS + c] = rows_start[t * stride + c];
    }
    for (uint64_t s = 0; s < count; ++s) {
      const uint64_t row_half = uint64_t{1} << s;
      const uint64_t half = stride << s;
      for (uint64_t t0 = 0; t0 < rows; t0 += 2 * row_half) {
        for (uint64_t t = 0; t < row_half; ++t) {
          poly::Belt* low = dense + (t0 + t) * COLUMNS;
          const poly::Belt* tw = tw_columns + half + t * stride;
          Lanes::butterflies(low, low + row_half * COLUMNS, tw, COLUMNS);
        }
      }
    }
    for (uint64_t t = 0; t < rows; ++t) {
      for (uint64_t c = 0; c < COLUMNS; ++c) rows_start[t * stride + c] = dense[t * COLUMNS + c];
    }
  }

  // The whole network on a (n = 2^k words, n >= 2, in bit-reversed order);
  // tw[h + j] is the twiddle j of the stage of half-width h.
  static void run(poly::Belt* a, uint64_t n, uint64_t k, const poly::Belt* tw) {
    const uint64_t log_block = k < LOG_BLOCK ? k : LOG_BLOCK;
    const uint64_t block = uint64_t{1} << log_block;
    for (uint64_t b = 0; b < n; b += block) block_stages(a + b, block, tw);
    for (uint64_t first = log_block; first < k; first += GROUP) {
      const uint64_t count = k - first < GROUP ? k - first : GROUP;
      const uint64_t stride = uint64_t{1} << first;
      for (uint64_t outer = 0; outer < n; outer += stride << count) {
        for (uint64_t c0 = 0; c0 < stride; c0 += COLUMNS) {
          column_stages(a + outer + c0, first, count, tw + c0);
        }
      }
    }
  }
};

}  // namespace prover_jets::form::math::ntt_network
