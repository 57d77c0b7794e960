/*
 * Implements the verifier's two arithmetic jets. evaluate_deep_jet reads twelve sample fields and
 * splits the trace and composition parts into runs of deep_sum, which draw their weights and
 * evaluations from one shared offset. The total is returned as a Felt handle. mpeval_jet picks
 * Field<Belt> or Field<Felt> by tag and runs the mpeval template, which walks the polynomial's map
 * entries, values each term through term_value and look_up, and sums coefficient-scaled products.
 * Read failures end a jet with an error rather than a partial value.
 */
#include "prover_jets/jets/verifier_jets.h"

#include <string_view>

#include "prover_jets/form/mega.h"
#include "prover_jets/hand/convert.h"
#include "prover_jets/hand/handle.h"
#include "prover_jets/hoon_list.h"
#include "prover_jets/jets/kinds.h"
#include "prover_jets/jets/mega_jets.h"
#include "vm/context.h"

namespace prover_jets::jets::verifier_jets {
namespace {

using form::poly::Belt;
using form::poly::Felt;
using hand::structs::HoonMap;
using vm::jets::BAIL_EXIT;
using vm::jets::JetErr;
using vm::jets::util::exit_with;
using vm::jets::util::read;

// Names this module in the messages exit_with gives for samples that are not valid FPoly slices.
constexpr std::string_view TARGET = "prover_jets::jets::verifier_jets";

// Embeds a base element in the extension as its constant coefficient, with the other two
// coefficients zero.
Felt lift(Belt b) { return Felt(b, Belt(0), Belt(0)); }

// Multiplies a Felt by a base element coefficient by coefficient: three base products instead of
// one extension product.
Felt scale(Belt b, const Felt& x) {
  return {form::poly::bmul(b, x[0]), form::poly::bmul(b, x[1]), form::poly::bmul(b, x[2])};
}

}  // namespace

std::expected<std::vector<uint64_t>, JetErr> atom_list_to_vec(Noun list) {
  std::vector<uint64_t> words;
  // Walks the tails while they are cells, so any atom tail ends the list and its value is never
  // checked.
  for (; list.is_cell(); list = list.as_cell_unchecked().tail()) {
    const auto word = as::Word::from(list.as_cell_unchecked().head());
    if (!word) return std::unexpected(word.error());
    words.push_back(*word);
  }
  return words;
}

std::optional<std::pair<Felt, uint64_t>> deep_sum(std::span<const uint64_t> items,
                                                  std::span<const Felt> evaluations,
                                                  std::span<const Felt> weights, uint64_t count,
                                                  uint64_t start, const Felt& denominator,
                                                  const Felt& accumulator) {
  // start is checked against each size before the subtractions, so size minus start cannot wrap
  // below zero.
  if (count > items.size() || start > evaluations.size() || start > weights.size() ||
      count > evaluations.size() - start || count > weights.size() - start) {
    return std::nullopt;
  }
  // Every term shares the denominator, so the numerators are added first.
  Felt numerators;
  for (uint64_t t = 0; t < count; ++t) {
    const Felt difference = form::poly::fsub(lift(Belt(items[t])), evaluations[start + t]);
    numerators = form::poly::fadd(numerators, form::poly::fmul(weights[start + t], difference));
  }
  const Felt sum = form::poly::fmul(numerators, form::poly::finv(denominator));
  // The returned offset lets the next call continue in evaluations and weights where this one
  // stopped.
  return std::pair{form::poly::fadd(accumulator, sum), start + count};
}

JetResult evaluate_deep_jet(Context& context, Noun subject) {
  // The twelve fields form a right-nested tuple at axis 6. Each head's axis is twice the previous
  // tail's: tail 13 gives head 26 and tail 27. The last field is the final tail, 14335.
  const auto sample = read<as::Noun, as::Noun, as::Noun, as::Noun, as::Noun, as::Noun, as::Noun,
                           as::Noun, as::Noun, as::Noun, as::Noun, as::Noun>(
      subject, {12, 26, 54, 110, 222, 446, 894, 1790, 3582, 7166, 14334, 14335});
  if (!sample) return std::unexpected(sample.error());
  const auto [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11] = *sample;
  const auto trace_evaluations = as::FPoly::from(f0);
  if (!trace_evaluations) return exit_with(TARGET, "trace_evaluations is not a valid FPolySlice");
  const auto comp_evaluations = as::FPoly::from(f1);
  if (!comp_evaluations) return exit_with(TARGET, "comp_evaluations is not a valid FPolySlice");
  const auto trace_elems = atom_list_to_vec(f2);
  if (!trace_elems) return std::unexpected(trace_elems.error());
  const auto comp_elems = atom_list_to_vec(f3);
  if (!comp_elems) return std::unexpected(comp_elems.error());
  const auto pieces = as::Word::from(f4);
  if (!pieces) return std::unexpected(pieces.error());
  const auto weights = as::FPoly::from(f5);
  if (!weights) return exit_with(TARGET, "weights is not a valid FPolySlice");
  const auto heights = atom_list_to_vec(f6);
  if (!heights) return std::unexpected(heights.error());
  const auto widths = atom_list_to_vec(f7);
  if (!widths) return std::unexpected(widths.error());
  const auto omega = as::Felt::from(f8);
  const auto index = as::Word::from(f9);
  const auto z1 = as::Felt::from(f10);
  const auto z2 = as::Felt::from(f11);
  // The four readers' own errors are dropped, and any of their failures is reported as BAIL_EXIT.
  if (!omega || !index || !z1 || !z2) return std::unexpected(BAIL_EXIT);
  // widths is indexed by the same position as heights, so fewer widths would read past its end;
  // extra widths go unused.
  if (widths->size() < heights->size()) return std::unexpected(BAIL_EXIT);

  const Felt x = scale(Belt(7), form::poly::fpow(*omega, *index));
  Felt accumulator;
  uint64_t s = 0;
  // s, the offset into weights and trace evaluations, runs on across both deep points. c restarts
  // at zero for each point, so both reuse the same trace elements. With widths [3, 2], z1 takes
  // offsets 0–3, 3–6, 6–8 and 8–10, and z2 takes 10–20, leaving the composition to start at 20.
  for (const Felt& z : {*z1, *z2}) {
    uint64_t c = 0;
    for (size_t i = 0; i < heights->size(); ++i) {
      const auto omicron = Belt::ordered_root((*heights)[i]);
      if (!omicron) return std::unexpected(BAIL_EXIT);
      const uint64_t w = (*widths)[i];
      // Checking c first keeps size minus c from wrapping when c is past the end.
      if (c > trace_elems->size() || w > trace_elems->size() - c) return std::unexpected(BAIL_EXIT);
      const auto items = std::span<const uint64_t>(*trace_elems).subspan(c, w);
      // Each column group is summed twice: at the deep point and at that point scaled by the
      // group's root, each time against x minus that point.
      for (const Felt& point : {z, scale(*omicron, z)}) {
        const auto summed = deep_sum(items, *trace_evaluations, *weights, w, s,
                                     form::poly::fsub(x, point), accumulator);
        if (!summed) return std::unexpected(BAIL_EXIT);
        std::tie(accumulator, s) = *summed;
      }
      c += w;
    }
  }
  // The composition pieces are read at z1 raised to their count. They use their own evaluations
  // from offset 0 and the weights left after the trace sums.
  const Felt piece_point = form::poly::fpow(*z1, *pieces);
  const auto composed = deep_sum(*comp_elems, *comp_evaluations, weights->subspan(s), *pieces, 0,
                                 form::poly::fsub(x, piece_point), accumulator);
  if (!composed) return std::unexpected(BAIL_EXIT);
  // The result goes out as a handle whose Felt is written in place before the handle's noun is
  // returned.
  const auto out = hand::handle::new_handle_mut_felt(context.stack);
  *out.felt = composed->first;
  return out.dat.as_noun();
}

namespace {

// The field operations mpeval works with, for Belt and for Felt.
template <class E>
struct Field;

// Belt is its own base field, so lift is the identity and scale is a plain product.
template <>
struct Field<Belt> {
  static Belt one() { return Belt(1); }
  static Belt add(Belt a, Belt b) { return form::poly::badd(a, b); }
  static Belt mul(Belt a, Belt b) { return form::poly::bmul(a, b); }
  static Belt pow(Belt x, uint64_t e) { return form::poly::bpow(x, e); }
  static Belt lift(Belt b) { return b; }
  static Belt scale(Belt b, Belt x) { return form::poly::bmul(b, x); }
  static std::expected<std::span<const Belt>, JetErr> variables(Noun noun) {
    return as::BPoly::from(noun);
  }
  static std::expected<Belt, JetErr> element(Noun noun) { return as::Belt::from(noun); }
  static Noun to_noun(vm::mem::NockStack& stack, Belt b) { return hoon_list::belt_to_atom(stack, b); }
};

// Felt reuses this file's lift and scale, and its result noun is a new Felt handle rather than an
// atom.
template <>
struct Field<Felt> {
  static Felt one() { return Felt::one(); }
  static Felt add(const Felt& a, const Felt& b) { return form::poly::fadd(a, b); }
  static Felt mul(const Felt& a, const Felt& b) { return form::poly::fmul(a, b); }
  static Felt pow(const Felt& x, uint64_t e) { return form::poly::fpow(x, e); }
  static Felt lift(Belt b) { return verifier_jets::lift(b); }
  static Felt scale(Belt b, const Felt& x) { return verifier_jets::scale(b, x); }
  static std::expected<std::span<const Felt>, JetErr> variables(Noun noun) {
    return as::FPoly::from(noun);
  }
  static std::expected<Felt, JetErr> element(Noun noun) { return as::Felt::from(noun); }
  static Noun to_noun(vm::mem::NockStack& stack, const Felt& f) {
    const auto out = hand::handle::new_handle_mut_felt(stack);
    *out.felt = f;
    return out.dat.as_noun();
  }
};

// What the terms of one evaluation draw on.
template <class E>
struct Point {
  std::span<const E> variables;
  // Absent when the challenge noun does not convert to a map; that fails only when a Challenge
  // term is met.
  std::optional<HoonMap> chal_map;
  std::span<const Belt> extras;
  std::optional<HoonMap> com_map;
  // Kept because look_up needs a stack to search the maps.
  vm::mem::NockStack* stack;
};

// The value stored under `index` in `map`, read by `read_value`; BAIL_EXIT
// when the map is absent or lacks the index, and its failure when the value
// does not read.
template <class Read>
auto look_up(const std::optional<HoonMap>& map, vm::mem::NockStack& stack, uint32_t index,
             Read read_value) -> decltype(read_value(Noun())) {
  // A missing map fails only here, when a term actually asks for it.
  if (!map) return std::unexpected(BAIL_EXIT);
  const auto value = map->get(stack, vm::noun::D(index));
  if (!value) return std::unexpected(BAIL_EXIT);
  return read_value(*value);
}

template <class E>
std::expected<E, JetErr> term_value(uint64_t word, const Point<E>& at) {
  using F = Field<E>;
  const auto term = form::mega::decode_term(word);
  if (!term) return std::unexpected(BAIL_EXIT);
  std::expected<E, JetErr> base = F::one();
  // Challenges are always read as Belts and lifted, even in the extension, while Com values are
  // read in the field being evaluated.
  switch (term->kind) {
    case form::mega::MegaTermKind::Constant:
      return F::one();
    case form::mega::MegaTermKind::Variable:
      if (term->index >= at.variables.size()) return std::unexpected(BAIL_EXIT);
      base = at.variables[term->index];
      break;
    case form::mega::MegaTermKind::Challenge: {
      const auto challenge = look_up(at.chal_map, *at.stack, term->index, as::Belt::from);
      if (!challenge) return std::unexpected(challenge.error());
      base = F::lift(*challenge);
      break;
    }
    case form::mega::MegaTermKind::Extra:
      if (term->index >= at.extras.size()) return std::unexpected(BAIL_EXIT);
      base = F::lift(at.extras[term->index]);
      break;
    case form::mega::MegaTermKind::Com:
      base = look_up(at.com_map, *at.stack, term->index, F::element);
      break;
  }
  if (!base) return base;
  // The exponent applies to every kind except Constant, which returned one above. For example, a
  // Variable term with index 2 and exponent 3 gives variables[2] cubed.
  return F::pow(*base, term->exponent);
}

template <class E>
JetResult mpeval(vm::mem::NockStack& stack, Noun poly, Noun variables_noun, Noun chal_noun,
                 std::span<const Belt> extras, Noun com_noun) {
  using F = Field<E>;
  const auto variables = F::variables(variables_noun);
  if (!variables) return std::unexpected(variables.error());
  const auto chal_map = hand::convert::to_hoon_map(chal_noun);
  const auto com_map = hand::convert::to_hoon_map(com_noun);
  const Point<E> at{*variables, chal_map ? std::optional(*chal_map) : std::nullopt, extras,
                    com_map ? std::optional(*com_map) : std::nullopt, &stack};
  // An atom poly is accepted only as 0, the empty map. This check comes after the variables and
  // maps are read.
  if (poly.is_atom() && !(poly.is_direct() && poly.raw() == 0)) return std::unexpected(BAIL_EXIT);

  E sum{};
  hand::structs::HoonMapIter entries = hand::convert::to_hoon_map_iter(poly);
  while (const auto entry_noun = entries.next()) {
    const auto entry = mega_jets::read_mega_entry(*entry_noun);
    if (!entry) return std::unexpected(entry.error());
    // Zero-coefficient entries are skipped before their terms are decoded, so those terms are
    // never read.
    if (entry->coefficient.value == 0) continue;
    E product = F::one();
    for (const Belt word : entry->terms) {
      const auto value = term_value<E>(word.value, at);
      if (!value) return std::unexpected(value.error());
      product = F::mul(product, *value);
    }
    // An entry with coefficient 5 and terms v0² and challenge 1 adds 5·v0²·chal[1].
    sum = F::add(sum, F::scale(entry->coefficient, product));
  }
  return F::to_noun(stack, sum);
}

constexpr uint64_t EXT = 0x747865;     // %ext
constexpr uint64_t BASE = 0x65736162;  // %base

}  // namespace

JetResult mpeval_jet(Context& context, Noun subject) {
  const auto sample = read<as::Noun>(subject, {6});
  if (!sample) return std::unexpected(sample.error());
  const auto parts = hand::convert::noun_to_tuple6(std::get<0>(*sample));
  if (!parts) return std::unexpected(BAIL_EXIT);
  const auto& [tag, poly, variables, chal_map, extras_noun, com_map] = *parts;
  // Extras are read as Belts under both tags, and before the tag is checked, so a bad extras list
  // fails even with an unknown tag.
  const auto extras = as::BPoly::from(extras_noun);
  if (!extras) return std::unexpected(extras.error());
  // The tag must be a direct atom equal to one of the two cords; any other tag bails.
  if (tag.is_direct() && tag.raw() == EXT) {
    return mpeval<Felt>(context.stack, poly, variables, chal_map, *extras, com_map);
  }
  if (tag.is_direct() && tag.raw() == BASE) {
    return mpeval<Belt>(context.stack, poly, variables, chal_map, *extras, com_map);
  }
  return std::unexpected(BAIL_EXIT);
}

}  // namespace prover_jets::jets::verifier_jets
