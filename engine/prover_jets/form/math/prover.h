#pragma once
// The two heaviest steps of proof generation: the values of every column
// polynomial of a trace table on a power-of-two domain, and the DEEP
// composition polynomial, the weighted sum of the quotients (f - v) / (x - a)
// of every column f at its four opening points and of every composition piece
// at its one point. Both work on the heap and touch no noun.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "prover_jets/form/mary.h"
#include "prover_jets/form/poly.h"

namespace prover_jets::form::math::prover {

// A transform domain: its size and the ordered root of that order.
struct NttDomain {
  uint64_t size;
  poly::Belt root;
};

// The domain of size a · b when that has an ordered root (a power of two up
// to 2^32); none, with the root's debug event, otherwise. A product past 2^64
// counts as out of bounds.
std::optional<NttDomain> ntt_domain(uint64_t a, uint64_t b);

// Writes the values of row i of `polys` (step coefficients, lowest first,
// taken as they are) at 1, ω, ω², … ω^(n-1) into out[i·n, (i+1)·n), ω the
// ordered root of n = a · b (see ntt_domain). Fails, writing nothing, when there is
// no such n; with no rows it succeeds at once. Fatal when a row is longer
// than n, the data holds fewer than step·len words or `out` fewer than
// len·n Belts: the caller checks these first.
bool precompute_ntts(const mary::MarySlice& polys, uint64_t a, uint64_t b,
                     std::span<poly::Belt> out);

// The DEEP composition polynomial, coefficients low first (at least one).
// Table t pairs the column rows of tables[t] (Belts lifted to Felts) with
// omicrons[t] (only as many tables as omicrons count); each column meets
// z1, z1·ω_t, z2 and z2·ω_t in the order pass, table, point, column, taking
// its opening and weight from the next entries of `trace_openings` and
// `weights`. Then piece i of `pieces` meets z1^k (k pieces) with
// piece_openings[i] and the weight after the 4·N trace weights, for as many
// pieces as have both. None when the trace openings or weights run out.
std::optional<std::vector<poly::Felt>> compute_deep(std::span<const mary::MarySlice> tables,
                                                    std::span<const poly::Felt> trace_openings,
                                                    std::span<const poly::FPolySlice> pieces,
                                                    std::span<const poly::Felt> piece_openings,
                                                    std::span<const poly::Felt> weights,
                                                    std::span<const poly::Felt> omicrons,
                                                    const poly::Felt& z1, const poly::Felt& z2);

}  // namespace prover_jets::form::math::prover
