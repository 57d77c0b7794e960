/*
 * Reads field-data nouns in place and returns views over the atoms' own words. to_count reads a
 * length or step as a 32-bit count, data_words finds the first n data words of an atom and checks
 * it holds that many, and poly_words joins the two for a [len dat] cell. The bpoly, fpoly and mary
 * readers call poly_words with widths 1, 3 and step and then reinterpret the words as Belts, Felts
 * or raw rows. as_felt copies its three coefficients out; the map readers pass nouns to the
 * structs types unchanged.
 */
#include "prover_jets/hand/convert.h"

#include <limits>

namespace prover_jets::hand::convert {
namespace {

using form::poly::Belt;
using form::poly::Felt;
using vm::noun::Error;
using vm::noun::Noun;
using vm::noun::Result;

// A length or step: a direct atom below 2^32.
Result<uint32_t> to_count(Noun noun) {
  // A cell reports NotAtom and an indirect atom reports NotDirectAtom, so a caller can tell a
  // wrong shape from a length that is too large.
  if (!noun.is_direct()) {
    return std::unexpected(noun.is_cell() ? Error::NotAtom : Error::NotDirectAtom);
  }
  const uint64_t value = noun.as_direct_unchecked().data();
  // A direct atom of 2^32 or more gets the same error as an indirect one. Capping at 32 bits keeps
  // len·width below 2^64 in poly_words for any 32-bit width, the mary step included.
  if (value > std::numeric_limits<uint32_t>::max()) return std::unexpected(Error::NotDirectAtom);
  return static_cast<uint32_t>(value);
}

// The first `words` data words of an atom, which must hold at least that many
// (a direct atom holds one).
Result<const uint64_t*> data_words(const Noun& noun, uint64_t words) {
  // The checks run in order: not an atom, then direct, then indirect. An indirect atom with more
  // words than asked for passes, because the top word 1 sits above the data and is not checked
  // here.
  if (!noun.is_atom()) return std::unexpected(Error::NotAtom);
  if (noun.is_direct()) {
    // Zero or one word passes. For example, an empty bpoly whose data is the direct atom 1 asks
    // for 0 words and gets a pointer it never reads.
    if (words > 1) return std::unexpected(Error::NotRepresentable);
    // A direct atom's word is its own data, so the returned pointer is the address of the
    // referenced noun. poly_words passes *tail_pointer() so the pointer does not refer to a local
    // copy.
    return reinterpret_cast<const uint64_t*>(&noun);
  }
  const auto atom = noun.as_indirect_unchecked();
  if (atom.size() < words) return std::unexpected(Error::NotRepresentable);
  return atom.data();
}

// [len dat] as len and the data's first len × width words.
Result<std::pair<uint32_t, const uint64_t*>> poly_words(Noun noun, uint64_t width) {
  // An atom fails with as_cell's own error, not one chosen here.
  const auto cell = noun.as_cell();
  if (!cell) return std::unexpected(cell.error());
  const auto len = to_count(cell->head());
  if (!len) return std::unexpected(len.error());
  // Length is read before data because it sets the word count. For example, an fpoly of len 2
  // needs 6 data words, so its atom is 7 words with the top 1.
  const auto data = data_words(*cell->tail_pointer(), *len * width);
  if (!data) return std::unexpected(data.error());
  return std::pair{*len, *data};
}

}  // namespace

Result<form::poly::BPolySlice> to_bpoly_slice(Noun noun) {
  const auto words = poly_words(noun, 1);
  if (!words) return std::unexpected(words.error());
  // The words are viewed as Belts word for word, as poly.h's layout asserts allow. The span has
  // len elements.
  return form::poly::BPolySlice(reinterpret_cast<const Belt*>(words->second), words->first);
}

Result<form::poly::FPolySlice> to_fpoly_slice(Noun noun) {
  const auto words = poly_words(noun, 3);
  if (!words) return std::unexpected(words.error());
  // Width 3 gives 3·len words, seen here as len Felts.
  return form::poly::FPolySlice(reinterpret_cast<const Felt*>(words->second), words->first);
}

// The step is read first and becomes the row width for poly_words. For example, step 4 and len 5
// ask for 20 data words.
Result<form::mary::MarySlice> to_mary_slice(Noun noun) {
  const auto outer = noun.as_cell();
  if (!outer) return std::unexpected(outer.error());
  const auto step = to_count(outer->head());
  if (!step) return std::unexpected(step.error());
  const auto inner = poly_words(outer->tail(), *step);
  if (!inner) return std::unexpected(inner.error());
  // The word count is recomputed in 64 bits because step·len can exceed 32 bits.
  const uint64_t words = uint64_t{*step} * inner->first;
  return form::mary::MarySlice{{inner->second, words}, *step, inner->first};
}

Result<Felt> as_felt(Noun noun) {
  // A direct atom is refused outright, because every Felt, zero included, is a four-word atom:
  // zero is 0, 0, 0, 1.
  if (!noun.is_indirect()) return std::unexpected(Error::NotRepresentable);
  const auto words = noun.as_indirect_unchecked().as_slice();
  if (words.size() != 4 || words[3] != 1) return std::unexpected(Error::NotRepresentable);
  return Felt(words[0], words[1], words[2]);
}

// The walk takes five heads into parts 0 to 4, and whatever remains becomes part 5. For example,
// [a b c d e f g] gives a part 5 of [f g]. Every shape fault reports NotCell.
Result<std::array<Noun, 6>> noun_to_tuple6(Noun noun) {
  std::array<Noun, 6> parts;
  for (size_t i = 0; i < 5; ++i) {
    const auto cell = noun.as_cell();
    if (!cell) return std::unexpected(Error::NotCell);
    parts[i] = cell->head();
    noun = cell->tail();
  }
  parts[5] = noun;
  return parts;
}

// A branch that is an atom, such as ~ at a leaf, becomes none rather than an error.
Result<structs::HoonMap> to_hoon_map(Noun noun) {
  if (!noun.is_cell()) return std::unexpected(Error::NotCell);
  const auto node = noun.as_cell_unchecked();
  if (!node.tail().is_cell()) return std::unexpected(Error::NotCell);
  const auto branches = node.tail().as_cell_unchecked();
  const auto present = [](Noun map) { return map.is_cell() ? std::optional(map) : std::nullopt; };
  return structs::HoonMap{node.head(), present(branches.head()), present(branches.tail())};
}

// Construction checks nothing; an atom gives a walk with no entries.
structs::HoonMapIter to_hoon_map_iter(Noun noun) { return structs::HoonMapIter(noun); }

}  // namespace prover_jets::hand::convert
