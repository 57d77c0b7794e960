#include "prover_jets/form/math/prover.h"

#include <algorithm>

#include "prover_jets/fatal.h"
#include "prover_jets/form/math/bp_transform.h"
#include "prover_jets/form/math/scratch.h"

namespace prover_jets::form::math::prover {

using poly::Belt;
using poly::Felt;

std::optional<NttDomain> ntt_domain(uint64_t a, uint64_t b) {
  uint64_t size = 0;
  // A product past 2^64 is out of bounds like every size past 2^32.
  if (__builtin_mul_overflow(a, b, &size)) size = UINT64_MAX;
  const auto root = Belt::ordered_root(size);
  if (!root) return std::nullopt;
  return NttDomain{size, *root};
}

bool precompute_ntts(const mary::MarySlice& polys, uint64_t a, uint64_t b, std::span<Belt> out) {
  if (polys.len == 0) return true;
  const auto domain = ntt_domain(a, b);
  if (!domain) return false;
  const uint64_t n = domain->size;
  const uint64_t step = polys.step;
  if (step > n) fatal("row longer than the transform");
  if (polys.dat.size() < step * polys.len) fatal("mary data shorter than its rows");
  if (out.size() / n < polys.len) fatal("transform output shorter than its rows");
  const scratch::Buffer<Belt> buffer(n);
  const std::span<Belt> padded = buffer.span();
  for (uint64_t row = 0; row < polys.len; ++row) {
    const auto words = polys.dat.subspan(row * step, step);
    std::ranges::transform(words, padded.begin(), [](uint64_t word) { return Belt(word); });
    std::fill(padded.begin() + static_cast<std::ptrdiff_t>(step), padded.end(), Belt(0));
    bp_transform::ntt(padded, domain->root, out.subspan(row * n, n));
  }
  return true;
}

namespace {

// 2^128 mod p.
constexpr Belt TWO_TO_128{0xffff'fffe'0000'0001ULL};

// A sum of 128-bit products of raw words, reduced once at the end: the carry
// word counts the wraps of the low part.
struct WideSum {
  unsigned __int128 low = 0;
  uint64_t carries = 0;

  void add(uint64_t a, uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    low += product;
    carries += low < product;
  }
  Belt reduce() const {
    return poly::badd(poly::reduce128(low), poly::bmul(Belt(carries), TWO_TO_128));
  }
};

// One opening point of a table and the weights of its columns there.
struct Point {
  Felt z;
  std::span<const Felt> weights;
};

// Adds Σ_c weights[c]·(column c − its opening) / (x − z) over the table's
// columns, for each point, into `sum`. The opening changes only the
// remainder of the division, which is dropped, so it is never read. The
// quotient by x − z is formed highest first: q[j-1] = a[j] + z·q[j], a being
// the weighted sum of the columns, formed coefficient by coefficient.
void add_table_quotients(const mary::MarySlice& table, std::span<const Point> points,
                         std::vector<Felt>& sum) {
  const uint64_t step = table.step;
  if (step < 2 || table.len == 0) return;
  if (sum.size() < step - 1) sum.resize(step - 1);
  std::vector<Felt> quotient(points.size());
  std::vector<WideSum> wide(3 * points.size());
  for (uint64_t j = step - 1; j >= 1; --j) {
    std::ranges::fill(wide, WideSum{});
    for (uint64_t column = 0; column < table.len; ++column) {
      const uint64_t word = table.dat[column * step + j];
      for (size_t p = 0; p < points.size(); ++p) {
        const Felt& w = points[p].weights[column];
        for (size_t c = 0; c < 3; ++c) wide[3 * p + c].add(w[c].value, word);
      }
    }
    Felt total;
    for (size_t p = 0; p < points.size(); ++p) {
      const Felt a(wide[3 * p].reduce(), wide[3 * p + 1].reduce(), wide[3 * p + 2].reduce());
      quotient[p] = poly::fadd(a, poly::fmul(points[p].z, quotient[p]));
      total = poly::fadd(total, quotient[p]);
    }
    sum[j - 1] = poly::fadd(sum[j - 1], total);
  }
}

// Adds Σ_i weights[i]·(pieces[i] − its opening) / (x − z) into `sum`, the
// same way over Felt coefficients.
void add_piece_quotients(std::span<const poly::FPolySlice> pieces, std::span<const Felt> weights,
                         const Felt& z, std::vector<Felt>& sum) {
  size_t longest = 0;
  for (const auto& piece : pieces) longest = std::max(longest, piece.size());
  if (longest < 2) return;
  if (sum.size() < longest - 1) sum.resize(longest - 1);
  Felt quotient;
  for (size_t j = longest - 1; j >= 1; --j) {
    Felt a;
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (j < pieces[i].size()) a = poly::fadd(a, poly::fmul(weights[i], pieces[i][j]));
    }
    quotient = poly::fadd(a, poly::fmul(z, quotient));
    sum[j - 1] = poly::fadd(sum[j - 1], quotient);
  }
}

}  // namespace

std::optional<std::vector<Felt>> compute_deep(
    std::span<const mary::MarySlice> tables, std::span<const Felt> trace_openings,
    std::span<const poly::FPolySlice> pieces, std::span<const Felt> piece_openings,
    std::span<const Felt> weights, std::span<const Felt> omicrons, const Felt& z1, const Felt& z2) {
  const size_t table_count = std::min(tables.size(), omicrons.size());
  uint64_t columns = 0;
  for (size_t t = 0; t < table_count; ++t) columns += tables[t].len;
  const uint64_t trace_terms = 4 * columns;
  if (trace_openings.size() < trace_terms || weights.size() < trace_terms) return std::nullopt;

  std::vector<Felt> sum(1);
  // Pass one's weights come first, then pass two's; within a pass, table by
  // table, the columns at z and then at z·ω.
  const uint64_t second_pass = 2 * columns;
  uint64_t offset = 0;
  for (size_t t = 0; t < table_count; ++t) {
    const uint64_t n = tables[t].len;
    const Point table_points[] = {
        {z1, weights.subspan(offset, n)},
        {poly::fmul(z1, omicrons[t]), weights.subspan(offset + n, n)},
        {z2, weights.subspan(second_pass + offset, n)},
        {poly::fmul(z2, omicrons[t]), weights.subspan(second_pass + offset + n, n)},
    };
    add_table_quotients(tables[t], table_points, sum);
    offset += 2 * n;
  }

  const size_t counted =
      std::min({pieces.size(), piece_openings.size(), weights.size() - trace_terms});
  const Felt piece_point = poly::fpow(z1, pieces.size());
  add_piece_quotients(pieces.first(counted), weights.subspan(trace_terms, counted), piece_point,
                      sum);
  return sum;
}

}  // namespace prover_jets::form::math::prover
