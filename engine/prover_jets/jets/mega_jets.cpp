/*
 * Evaluates a mega polynomial over vectors of base-field values. mp_substitute_mega_jet reads a
 * six-part sample, builds MegaInputs with vector length 4n, and walks the polynomial's map.
 * substitute_mega_terms starts each entry's monomial as all ones. It applies each term word with
 * apply_term, which multiplies in a variable slice or com-map vector raised to a power, or scales
 * by a power of a challenge or extra. It then scales by the coefficient and adds into sum. The
 * working vectors live in a thread-local Scratch and are reused from call to call.
 */
#include "prover_jets/jets/mega_jets.h"

#include <algorithm>

#include "prover_jets/form/mega.h"
#include "prover_jets/hand/convert.h"
#include "prover_jets/hand/handle.h"
#include "prover_jets/jets/kinds.h"
#include "vm/context.h"

namespace prover_jets::jets::mega_jets {
namespace {

using form::mega::MegaTermKind;
using form::poly::Belt;
using form::poly::BPolySlice;
using vm::jets::BAIL_EXIT;
using vm::jets::BAIL_FAIL;
using vm::jets::JetErr;
using vm::jets::util::read;

// The calling thread's working vectors, kept between entries and calls so
// that a substitution allocates only while they grow; freed at thread exit.
// A jet call never re-enters itself, so one set per thread suffices.
struct Scratch {
  // The monomial being built, vector_length Belts.
  std::vector<Belt> monomial;
  // The powers of the factor, squared in place by multiply_by_power.
  std::vector<Belt> base;
};
thread_local Scratch scratch;

// monomial := monomial ⊙ factor^e position by position, by square-and-
// multiply over the whole vector: the same values as e products.
void multiply_by_power(std::span<Belt> monomial, BPolySlice factor, uint64_t e,
                       std::vector<Belt>& base) {
  // factor^0 is 1, so the monomial is left as it is.
  if (e == 0) return;
  // base is indexed up to the monomial's length, so factor must be at least that long. Both
  // callers pass exactly n Belts.
  base.assign(factor.begin(), factor.end());
  while (true) {
    // For e = 5 (binary 101) the monomial is multiplied by f, base is squared twice to f^4, and it
    // is multiplied again, giving f^5.
    if (e & 1) {
      for (size_t j = 0; j < monomial.size(); ++j)
        monomial[j] = form::poly::bmul(monomial[j], base[j]);
    }
    e >>= 1;
    // Stopping here skips a squaring whose result would never be used.
    if (e == 0) return;
    for (Belt& b : base) b = form::poly::bmul(b, b);
  }
}

void scale(std::span<Belt> monomial, Belt s) {
  for (Belt& b : monomial) b = form::poly::bmul(b, s);
}

// Multiplies the monomial by the factor of one term word.
std::expected<void, JetErr> apply_term(uint64_t word, const MegaInputs& inputs,
                                       std::span<Belt> monomial) {
  const auto term = form::mega::decode_term(word);
  if (!term) return std::unexpected(BAIL_EXIT);
  const uint64_t n = inputs.vector_length;
  switch (term->kind) {
    // A constant contributes no factor.
    case MegaTermKind::Constant:
      return {};
    case MegaTermKind::Variable: {
      uint64_t end = 0;
      // Variable i occupies positions [i·n, (i+1)·n). For n 8 and index 2 that is 16 to 23, so at
      // least 24 variables are needed. An overflow bails, and so does a slice past the end.
      if (__builtin_mul_overflow(uint64_t{term->index} + 1, n, &end) ||
          end > inputs.variables.size()) {
        return std::unexpected(BAIL_EXIT);
      }
      multiply_by_power(monomial, inputs.variables.subspan(end - n, n), term->exponent,
                        scratch.base);
      return {};
    }
    case MegaTermKind::Challenge:
    case MegaTermKind::Extra: {
      const auto values = term->kind == MegaTermKind::Challenge ? inputs.challenges : inputs.extras;
      if (term->index >= values.size()) return std::unexpected(BAIL_EXIT);
      // The scalar power is applied to every position alike.
      scale(monomial, form::poly::bpow(values[term->index], term->exponent));
      return {};
    }
    case MegaTermKind::Com: {
      // Without a com map, any Com term bails.
      if (!inputs.com_map) return std::unexpected(BAIL_EXIT);
      const auto value = inputs.com_map->get(*inputs.stack, vm::noun::D(term->index));
      if (!value) return std::unexpected(BAIL_EXIT);
      const auto vector = as::BPoly::from(*value);
      if (!vector) return std::unexpected(vector.error());
      // Exponent 0 returns after the value is checked to be a bpoly but before its length is
      // checked.
      if (term->exponent == 0) return {};
      if (vector->size() != n) return std::unexpected(BAIL_EXIT);
      multiply_by_power(monomial, *vector, term->exponent, scratch.base);
      return {};
    }
  }
  // Reached only for a kind not handled above.
  return std::unexpected(BAIL_EXIT);
}

void add_into(std::vector<Belt>& sum, std::span<const Belt> term) {
  // The sum grows to the term's length; it starts as one Belt and the first monomial widens it.
  if (sum.size() < term.size()) sum.resize(term.size());
  for (size_t j = 0; j < term.size(); ++j) sum[j] = form::poly::badd(sum[j], term[j]);
}

}  // namespace

std::expected<MegaEntry, JetErr> read_mega_entry(Noun entry) {
  // An entry must be a cell with a bpoly head and a one-word tail.
  if (!entry.is_cell()) return std::unexpected(BAIL_EXIT);
  const auto key = as::BPoly::from(entry.as_cell_unchecked().head());
  if (!key) return std::unexpected(key.error());
  const auto coefficient = as::Belt::from(entry.as_cell_unchecked().tail());
  if (!coefficient) return std::unexpected(coefficient.error());
  return MegaEntry{*key, *coefficient};
}

std::expected<void, JetErr> substitute_mega_terms(hand::structs::HoonMapIter& entries,
                                                  const MegaInputs& inputs,
                                                  std::vector<Belt>& sum) {
  while (const auto entry_noun = entries.next()) {
    const auto entry = read_mega_entry(*entry_noun);
    if (!entry) return std::unexpected(entry.error());
    // A zero coefficient adds nothing, so the entry's terms are never checked.
    if (entry->coefficient.value == 0) continue;
    // The monomial has the length of the result, which the stack must hold.
    if (!vm::jets::util::has_room(*inputs.stack, inputs.vector_length + 2)) {
      return std::unexpected(BAIL_FAIL);
    }
    std::vector<Belt>& monomial = scratch.monomial;
    // All ones is the identity for the position-by-position product.
    monomial.assign(inputs.vector_length, Belt(1));
    for (const Belt word : entry->terms) {
      const auto applied = apply_term(word.value, inputs, monomial);
      // The first failing term returns its error; entries already added stay in sum.
      if (!applied) return applied;
    }
    scale(monomial, entry->coefficient);
    add_into(sum, monomial);
  }
  return {};
}

JetResult mp_substitute_mega_jet(Context& context, Noun subject) {
  const auto sample = read<as::Noun>(subject, {6});
  if (!sample) return std::unexpected(sample.error());
  // The sample must split into six parts.
  const auto parts = hand::convert::noun_to_tuple6(std::get<0>(*sample));
  if (!parts) return std::unexpected(BAIL_EXIT);
  const auto& [poly, variables_noun, n_noun, challenges_noun, extras_noun, com_noun] = *parts;
  const auto variables = as::BPoly::from(variables_noun);
  if (!variables) return std::unexpected(variables.error());
  const auto n = as::Word::from(n_noun);
  if (!n) return std::unexpected(n.error());
  const auto extras = as::BPoly::from(extras_noun);
  if (!extras) return std::unexpected(extras.error());
  const auto challenges = as::BPoly::from(challenges_noun);
  if (!challenges) return std::unexpected(challenges.error());
  // 4n must not overflow 64 bits.
  if (*n > UINT64_MAX / 4) return std::unexpected(BAIL_EXIT);

  // A com noun that is not a map gives nullopt, and any Com term then bails.
  const auto com_map = hand::convert::to_hoon_map(com_noun);
  const MegaInputs inputs{4 * *n,
                          *variables,
                          *challenges,
                          *extras,
                          com_map ? std::optional(*com_map) : std::nullopt,
                          &context.stack};
  std::vector<Belt> sum(1);
  hand::structs::HoonMapIter entries = hand::convert::to_hoon_map_iter(poly);
  const auto substituted = substitute_mega_terms(entries, inputs, sum);
  if (!substituted) return std::unexpected(substituted.error());
  // The result has sum's length: 1 when no entry counts, otherwise at least 4n.
  const auto out = hand::handle::new_handle_mut_bpoly(context.stack, sum.size());
  std::ranges::copy(sum, out.poly.begin());
  return hand::handle::finalize_poly(context.stack, out.len, out.dat);
}

}  // namespace prover_jets::jets::mega_jets
