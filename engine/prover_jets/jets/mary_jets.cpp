/*
 * Jets over marys [step [len dat]]: len rows of step words each, packed in the atom dat, and over
 * row atoms cut from them. The arms of ave read the mary at door axis 30 and their own argument at
 * gate axis 6. swag, weld and transpose copy words from to_mary_slice views into a new mary
 * handle, then finalize it. snag_one, snag_as_bpoly and mary_to_list cut rows out of dat with
 * words_of. change_step rewrites only the mary's header. fet and lift_elt work on elements of a
 * given width.
 */
#include "prover_jets/jets/mary_jets.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "prover_jets/form/math/mary.h"
#include "prover_jets/form/poly.h"
#include "prover_jets/hand/convert.h"
#include "prover_jets/hand/handle.h"
#include "prover_jets/jets/base_jets.h"
#include "prover_jets/jets/kinds.h"
#include "vm/bitslice.h"
#include "vm/context.h"
#include "vm/jets/bits/util.h"
#include "vm/jets/util.h"
#include "vm/log.h"

namespace prover_jets::jets::mary_jets {
namespace {

using vm::jets::BAIL_EXIT;
using vm::jets::BAIL_FAIL;
using vm::jets::JetErr;
using vm::jets::util::exit_with;
using vm::jets::util::read;
using vm::noun::Atom;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::IndirectAtom;

// Source name given to exit_with in the messages of this file's jets.
constexpr std::string_view TARGET = "prover_jets::jets::mary_jets";
// An atom built here holds fewer words than this (2^47 bits).
constexpr uint64_t WORD_LIMIT = uint64_t{1} << 41;
// step, len and row widths must be below this so they fit the uint32_t fields of a mary.
constexpr uint64_t COUNT_LIMIT = uint64_t{1} << 32;

// The arms of `ave` are gates inside a door: the door's sample (the mary) is
// at axis 30 of the subject, the gate's own at 6.
constexpr uint64_t DOOR = 30;
constexpr uint64_t GATE = 6;

// count words of `a` from word `start`, with a top word 1 above them when
// `with_top`: one allocation and one block copy for a whole row atom.
JetResult words_of(vm::mem::NockStack& stack, uint64_t start, uint64_t count, Atom a,
                   bool with_top) {
  // A zero-word row without a top word is the atom 0 and needs no allocation.
  const uint64_t total = count + (with_top ? 1 : 0);
  if (total == 0) return D(0);
  // An atom too big to build is BAIL_FAIL, not BAIL_EXIT.
  if (total >= WORD_LIMIT) return std::unexpected(BAIL_FAIL);
  auto [atom, data] = IndirectAtom::new_zeroed(stack, total);
  // chop with bloq 6 works in 64-bit words: it copies count words of a, starting at word start, to
  // the bottom of the new atom.
  const auto copied = vm::jets::util::chop(6, start, count, 0,
                                           vm::bitslice::BitSliceMut(data, total), a.as_bitslice());
  if (!copied) return std::unexpected(copied.error());
  // The top word 1 keeps the row's high zero words from being dropped when the atom is normalized.
  if (with_top) data[count] = 1;
  // Normalizing means a small result can come back as a direct atom.
  return atom.normalize_as_atom().as_noun();
}

// A mary's header, checked by mary_parts: step and len are each below 2^32.
struct MaryParts {
  uint32_t step;
  uint32_t len;
  Atom dat;
};

// The value must be a direct atom below COUNT_LIMIT; anything else gives nullopt.
std::optional<uint32_t> count_of(Noun noun) {
  if (!noun.is_direct() || noun.raw() >= COUNT_LIMIT) return std::nullopt;
  return static_cast<uint32_t>(noun.raw());
}

// [step [len dat]] with step and len direct atoms below 2^32 and dat an atom.
std::expected<MaryParts, JetErr> mary_parts(Noun ma) {
  if (!ma.is_cell()) return std::unexpected(BAIL_EXIT);
  const Cell outer = ma.as_cell_unchecked();
  if (!outer.tail().is_cell()) return std::unexpected(BAIL_EXIT);
  const Cell inner = outer.tail().as_cell_unchecked();
  const auto step = count_of(outer.head());
  const auto len = count_of(inner.head());
  if (!step || !len || !inner.tail().is_atom()) return std::unexpected(BAIL_EXIT);
  return MaryParts{*step, *len, inner.tail().as_atom_unchecked()};
}

// The parts of `ma` when row i is one of its rows.
std::expected<MaryParts, JetErr> row_of(Noun ma, uint64_t i) {
  const auto parts = mary_parts(ma);
  if (!parts) return std::unexpected(parts.error());
  // i must be a row of the mary: with len 3, i = 3 bails.
  if (i >= parts->len) return std::unexpected(BAIL_EXIT);
  return *parts;
}

// An arm of `ave` that takes one row: the gate's sample is the row index, a
// direct atom.
using RowRoutine = JetResult (*)(vm::mem::NockStack&, Noun, uint64_t);
JetResult row_jet(Context& context, Noun subject, RowRoutine routine) {
  // The mary is read at door axis 30 and the row index at gate axis 6, as a direct atom. The
  // routine gets the raw mary and parses it itself.
  const auto sample = read<as::Noun, as::Direct>(subject, {DOOR, GATE});
  if (!sample) return std::unexpected(sample.error());
  const auto [ma, i] = *sample;
  return routine(context.stack, ma, i);
}

// The product of a transpose: cols rows of n·len words.
JetResult transposed(vm::mem::NockStack& stack, const form::mary::MarySlice& in, uint64_t n) {
  // With step 12 and n 3 this gives 4 columns.
  const uint64_t cols = in.step / n;
  uint64_t row_words = 0;
  // Each output row holds n·len words. For example, n 3 and len 5 give rows of 15 words. An
  // overflowing product, or one of 2^32 or more, bails.
  if (__builtin_mul_overflow(n, in.len, &row_words) || row_words >= COUNT_LIMIT) {
    return std::unexpected(BAIL_EXIT);
  }
  // The product mary has cols rows, each row_words wide.
  const auto out = hand::handle::new_handle_mut_mary(stack, static_cast<uint32_t>(row_words),
                                                     static_cast<uint32_t>(cols));
  form::math::mary::transpose(in.dat, n, in.len, cols, out.data);
  return hand::handle::finalize_mary(stack, out.step, out.len, out.dat);
}


}  // namespace

JetResult mary_swag_jet(Context& context, Noun subject) {
  // The gate's sample is [i j]: rows i to i + j.
  const auto sample = read<as::Noun, as::Direct, as::Direct>(subject, {DOOR, 12, 13});
  if (!sample) return std::unexpected(sample.error());
  const auto [ma, i, j] = *sample;
  const auto view = hand::convert::to_mary_slice(ma);
  if (!view) return exit_with(TARGET, "cannot convert mary arg to mary");
  // The check is ordered so it cannot underflow: j is bounded first, then i against len - j. With
  // len 5, i 3 and j 2 the check passes (rows 3 and 4); i 4 and j 2 bails.
  if (j > view->len || i > view->len - j) return std::unexpected(BAIL_EXIT);
  const auto rows = static_cast<uint32_t>(j);
  const auto out = hand::handle::new_handle_mut_mary(context.stack, view->step, rows);
  // The copy starts at word i·step and takes step·j words, the size of the product.
  std::copy_n(view->dat.begin() + static_cast<std::ptrdiff_t>(i * view->step),
              out.data.size(), out.data.begin());
  return hand::handle::finalize_mary(context.stack, out.step, out.len, out.dat);
}

JetResult mary_weld_jet(Context& context, Noun subject) {
  // Both marys' steps are read before either mary.
  const auto sample = read<as::Direct, as::Direct, as::Noun, as::Noun>(subject, {60, 12, DOOR, GATE});
  if (!sample) return std::unexpected(sample.error());
  const auto [step_a, step_b, ma, mb] = *sample;
  if (static_cast<uint32_t>(step_a) != static_cast<uint32_t>(step_b)) {
    // Marys with different steps end the jet with a message.
    return exit_with(TARGET, "can only weld marys of same step");
  }
  const auto a = hand::convert::to_mary_slice(ma);
  const auto b = hand::convert::to_mary_slice(mb);
  if (!a || !b) return exit_with(TARGET, "mary1 or mary2 is not an fpoly");
  // The row sum is taken in 64 bits, so it cannot wrap before the limit check.
  const uint64_t rows = uint64_t{a->len} + b->len;
  if (rows >= COUNT_LIMIT) return std::unexpected(BAIL_EXIT);
  const auto out =
      hand::handle::new_handle_mut_mary(context.stack, a->step, static_cast<uint32_t>(rows));
  // The inner copy writes a's words and returns where they end; b's words follow. So a's rows come
  // first, and the product takes a's step.
  std::copy(b->dat.begin(), b->dat.end(),
            std::copy(a->dat.begin(), a->dat.end(), out.data.begin()));
  return hand::handle::finalize_mary(context.stack, out.step, out.len, out.dat);
}

JetResult mary_transpose_jet(Context& context, Noun subject) {
  const auto sample = read<as::Noun, as::Atom>(subject, {DOOR, GATE});
  if (!sample) return std::unexpected(sample.error());
  const auto [ma, width] = *sample;
  // The width must fit one word.
  const auto n = as::Word::from(width);
  const auto view = hand::convert::to_mary_slice(ma);
  if (!n || !view) return exit_with(TARGET, "fp is not an fpoly or n is not an atom");
  // A width of zero would divide by zero in transposed, so it bails first.
  if (*n == 0) return std::unexpected(BAIL_EXIT);
  return transposed(context.stack, *view, *n);
}

JetResult transpose_bpolys_jet(Context& context, Noun subject) {
  // The whole gate sample is the mary. n = 1 makes each output row one column of the input, len
  // words long.
  const auto sample = read<as::Noun>(subject, {GATE});
  if (!sample) return std::unexpected(sample.error());
  const auto view = hand::convert::to_mary_slice(std::get<0>(*sample));
  if (!view) return std::unexpected(BAIL_EXIT);
  return transposed(context.stack, *view, 1);
}

JetResult snag_one_jet(Context& context, Noun subject) {
  // Both snag jets differ only in the row routine they hand to row_jet.
  return row_jet(context, subject, snag_one);
}

JetResult snag_as_bpoly_jet(Context& context, Noun subject) {
  return row_jet(context, subject, snag_as_bpoly);
}

JetResult change_step_jet(Context& context, Noun subject) {
  const auto sample = read<as::Noun, as::Noun>(subject, {DOOR, GATE});
  if (!sample) return std::unexpected(sample.error());
  const auto [ma, step] = *sample;
  // The new step is passed on as a raw noun; change_step checks it.
  return change_step(context.stack, ma, step);
}

// Whether `a` is an element of width n: a lone word for width 1, else n
// based words under a top word 1.
JetResult fet_jet(Context& context, Noun subject) {
  const auto sample = read<as::Word, as::Atom>(subject, {DOOR, GATE});
  if (!sample) return std::unexpected(sample.error());
  const auto [n, a] = *sample;
  // met(6, a) counts a's 64-bit words. The atom 0 is counted as one word.
  const uint64_t count = std::max<uint64_t>(1, vm::jets::bits::util::met(6, a));
  if (count == 1 && n == 1) return vm::noun::loobean(true);
  // Apart from a lone word, an element of width n has n words plus the top word. For n = 3 the
  // atom needs 4 words.
  if (count - 1 != n) return vm::noun::loobean(false);
  // The verdict is levy_based over the words rip_correct gives; a failure of rip_correct is passed
  // on.
  const auto words = base_jets::rip_correct(context, 6, 1, a);
  if (!words) return words;
  return vm::noun::loobean(base_jets::levy_based(*words));
}

JetResult lift_elt_jet(Context& context, Noun subject) {
  const auto sample = read<as::Word, as::Noun>(subject, {DOOR, GATE});
  if (!sample) return std::unexpected(sample.error());
  const auto [n, a] = *sample;
  // At width 1 the element is returned as it is, with no check.
  if (n == 1) return a;
  const auto base = as::Word::from(a);
  // The element must be one word and the width nonzero.
  if (n == 0 || !base) return std::unexpected(BAIL_EXIT);
  if (n >= WORD_LIMIT - 1) return std::unexpected(BAIL_FAIL);
  // The word becomes position 0 of a bpoly of n Belts. The handle's dat atom is returned without
  // finalize_poly.
  const auto out = hand::handle::new_handle_mut_bpoly(context.stack, n);
  out.poly[0] = form::poly::Belt(*base);
  return out.dat.as_noun();
}

JetResult mary_to_list_jet(Context& context, Noun subject) {
  // The mary [step [len dat]].
  const auto sample = read<as::Word, as::Atom, as::Noun>(subject, {12, 26, 27});
  if (!sample) return std::unexpected(sample.error());
  const auto [step, len, dat] = *sample;
  return mary_to_list_fields(context.stack, len, dat, step);
}

JetResult snag_one(vm::mem::NockStack& stack, Noun ma, uint64_t i) {
  const auto parts = row_of(ma, i);
  if (!parts) return std::unexpected(parts.error());
  return snag_one_fields(stack, i, parts->step, parts->dat);
}

JetResult snag_one_fields(vm::mem::NockStack& stack, uint64_t i, uint32_t step, Atom dat) {
  uint64_t start = 0;
  // An index whose start word overflows 64 bits is BAIL_FAIL.
  if (__builtin_mul_overflow(i, step, &start)) return std::unexpected(BAIL_FAIL);
  // A row of step 1 is the bare word. A wider row gets the top word: step 3, row 2 takes words 6
  // to 8 and puts a 1 above them.
  return words_of(stack, start, step, dat, step != 1);
}

JetResult snag_as_bpoly(vm::mem::NockStack& stack, Noun ma, uint64_t i) {
  const auto parts = row_of(ma, i);
  if (!parts) return std::unexpected(parts.error());
  // row_of guarantees i < len < 2^32 and step < 2^32, so i·step fits 64 bits without a check.
  const auto row = words_of(stack, i * parts->step, parts->step, parts->dat, true);
  if (!row) return std::unexpected(row.error());
  // The row always gets its top word here and is paired with step as its length.
  return Cell::new_(stack, D(parts->step), *row);
}

JetResult change_step(vm::mem::NockStack& stack, Noun ma, Noun s) {
  const auto new_step = as::Word::from(s);
  if (!new_step || !ma.is_cell()) return std::unexpected(BAIL_EXIT);
  const Cell outer = ma.as_cell_unchecked();
  if (!outer.tail().is_cell()) return std::unexpected(BAIL_EXIT);
  const Cell inner = outer.tail().as_cell_unchecked();
  const auto step = as::Word::from(outer.head());
  const auto len = as::Word::from(inner.head());
  if (!step || !len) return std::unexpected(BAIL_EXIT);
  // The same step returns ma itself, with nothing allocated.
  if (*new_step == *step) return ma;
  uint64_t total = 0;
  // The data must split evenly and the new len must fit a direct atom. For example, step 4 and len
  // 3 give 12 words: new step 6 gives len 2, and new step 5 bails.
  if (*new_step == 0 || __builtin_mul_overflow(*step, *len, &total) || total % *new_step != 0 ||
      total / *new_step > vm::noun::DIRECT_MAX) {
    return std::unexpected(BAIL_EXIT);
  }
  // dat is reused unchanged; the triple forms [s [len' dat]].
  return Cell::new_tuple(stack, {s, D(total / *new_step), inner.tail()});
}

JetResult mary_to_list_fields(vm::mem::NockStack& stack, Noun len, Noun dat, uint64_t step) {
  const auto rows_claimed = as::Word::from(len);
  if (!rows_claimed) return std::unexpected(BAIL_EXIT);
  // len 0 gives ~ before dat or step is looked at.
  if (*rows_claimed == 0) return D(0);
  if (!dat.is_atom() || step == 0) return std::unexpected(BAIL_EXIT);
  const Atom data = dat.as_atom_unchecked();
  // Every whole or partial block of step words below dat's top; the last one
  // holds the top word 1 and is no row.
  const uint64_t words = vm::jets::bits::util::met(6, data);
  // Counts blocks of step words, rounding up. With step 2 and two rows plus the top word, dat
  // holds 5 words, giving 3 blocks and 2 rows.
  const uint64_t blocks = words / step + (words % step != 0 ? 1 : 0);
  Noun list = D(0);
  // r runs from blocks-2 down to 0, so consing puts row 0 first. With 3 blocks, r takes 1, then 0.
  for (uint64_t r = blocks > 0 ? blocks - 1 : 0; r-- > 0;) {
    const auto row = words_of(stack, r * step, step, data, step != 1);
    if (!row) return std::unexpected(row.error());
    list = Cell::new_(stack, *row, list);
  }
  return list;
}

uint64_t bex(uint64_t n) {
  // n of 63 or more would not fit this shift. Those values log an error and return 0.
  if (n < 63) return uint64_t{1} << n;
  vm::log::emit(vm::log::Level::Error, TARGET,
                "simple bex implementation only valid for arg <63 !!");
  return 0;
}

}  // namespace prover_jets::jets::mary_jets
