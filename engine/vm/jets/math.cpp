/*
 * Arithmetic jets for atoms. Each jet reads its atom sample, takes a machine-word path when both
 * operands are direct, and otherwise falls back to bigint on the NockStack. compare orders atoms
 * of any size without allocating; sub, the four comparison jets, max and min are built on it. The
 * util namespace exposes add, sub and the comparisons to other jets. The comparisons take a stack
 * they never use so that they fit the comparison template's signature.
 */
#include "vm/jets/math.h"

#include <algorithm>
#include <compare>
#include <cstring>
#include <tuple>

#include "vm/bigint.h"
#include "vm/context.h"
#include "vm/jets/util.h"
#include "vm/panic.h"

namespace vm::jets::math {
namespace {

using jets::util::read;
using noun::Atom;
using noun::D;
using noun::IndirectAtom;
using noun::loobean;
using noun::Noun;
namespace as = jets::util::as;
namespace axis = jets::util::axis;

bool both_direct(Atom a, Atom b) { return a.is_direct() && b.is_direct(); }
// The value of a direct atom.
uint64_t value(Atom direct) { return direct.as_noun().raw(); }
// 0 is always direct.
bool is_zero(Atom atom) { return atom.as_noun().raw() == 0; }

// Atoms are normal, so more words is the larger value, and a direct atom is
// below every indirect one of the same single word.
std::strong_ordering compare(Atom a, Atom b) {
  if (a.is_direct() && b.is_direct()) return value(a) <=> value(b);
  const auto x = a.as_bitslice().words();
  const auto y = b.as_bitslice().words();
  if (x.size() != y.size()) return x.size() <=> y.size();
  // With equal word counts, the most significant word decides first, hence the reverse iterators.
  return std::lexicographical_compare_three_way(x.rbegin(), x.rend(), y.rbegin(), y.rend());
}

// Test is fixed at compile time, so each comparison jet is one instantiation. It reads [a b] and
// turns the bool into a loobean.
template <bool (*Test)(mem::NockStack&, Atom, Atom)>
JetResult comparison(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Atom, as::Atom>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [a, b] = *sample;
  return loobean(Test(context.stack, a, b));
}

// Cheaper than a big-integer subtraction of 1: the zero words below the lowest
// set bit become ones and that bit is cleared.
Atom decrement_indirect(mem::NockStack& stack, IndirectAtom atom) {
  const auto words = atom.as_slice();
  // The work is done on a fresh copy, so the input atom is left unchanged.
  auto [copy, data] = IndirectAtom::new_zeroed(stack, words.size());
  std::memcpy(data, words.data(), words.size_bytes());
  size_t at = 0;
  while (at < words.size() && data[at] == 0) data[at++] = ~uint64_t{0};
  // A zero indirect atom breaks the normal form, so it panics rather than bails.
  if (at == words.size()) [[unlikely]] panic("Decrementing 0 stored as an indirect atom");
  data[at] -= 1;
  // Normalising is needed because a decrement can zero the top word. For example, 2^64 stored as
  // [0, 1] becomes [~0, 0].
  return copy.normalize_as_atom();
}

// The sample of div, mod and dvr, the divisor checked before anything else.
std::expected<std::tuple<Atom, Atom>, JetErr> division_sample(Noun subject) {
  const auto sample = read<as::Atom, as::Atom>(subject, {axis::HEAD, axis::TAIL});
  // Only a successful read is checked for a zero divisor; a failed read passes its own error
  // through.
  if (sample && is_zero(std::get<1>(*sample))) return std::unexpected(BAIL_EXIT);
  return sample;
}

// For operands that are not both direct.
bigint::DivRem divide(mem::NockStack& stack, Atom a, Atom b) {
  // Both operands are widened to big integers, even when one of them is direct.
  return bigint::div_rem(stack, bigint::atom_as_bigint(stack, a), bigint::atom_as_bigint(stack, b));
}

}  // namespace

JetResult jet_add(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Atom, as::Atom>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [a, b] = *sample;
  return util::add(context.stack, a, b);
}

JetResult jet_sub(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Atom, as::Atom>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [a, b] = *sample;
  return util::sub(context.stack, a, b);
}

JetResult jet_dec(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Atom>(subject, {axis::SAMPLE});
  if (!sample) return std::unexpected(sample.error());
  const auto [a] = *sample;
  // A normal indirect atom is never 0, so the bail on 0 is needed only on the direct path.
  if (a.is_indirect()) return decrement_indirect(context.stack, a.as_noun().as_indirect_unchecked());
  if (is_zero(a)) return std::unexpected(BAIL_EXIT);
  return D(value(a) - 1);
}

JetResult jet_mul(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Atom, as::Atom>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [a, b] = *sample;
  auto& stack = context.stack;
  // If either operand is indirect, the whole product goes through bigint.
  if (!both_direct(a, b)) {
    const auto product = bigint::mul(stack, bigint::atom_as_bigint(stack, a), bigint::atom_as_bigint(stack, b));
    return bigint::atom_from_bigint(stack, product);
  }
  // The 128-bit product is split into two words. For example, 2^40 * 2^40 = 2^80 gives low 0 and
  // high 2^16, which makes a two-word indirect atom.
  const auto product = static_cast<unsigned __int128>(value(a)) * value(b);
  const auto low = static_cast<uint64_t>(product);
  const auto high = static_cast<uint64_t>(product >> 64);
  // A single word of 2^63 or more cannot be direct, so it goes through new_from_u64 with the
  // stack.
  if (high == 0) return Atom::new_from_u64(stack, low);
  // With high nonzero, the two words are already normal, so no normalising is needed.
  auto [atom, data] = IndirectAtom::new_zeroed(stack, 2);
  data[0] = low;
  data[1] = high;
  return atom;
}

JetResult jet_div(interpreter::Context& context, Noun subject) {
  const auto sample = division_sample(subject);
  if (!sample) return std::unexpected(sample.error());
  const auto [a, b] = *sample;
  // A quotient or remainder of direct operands never exceeds a, so it is direct too.
  if (both_direct(a, b)) return D(value(a) / value(b));
  return bigint::atom_from_bigint(context.stack, divide(context.stack, a, b).quotient);
}

JetResult jet_mod(interpreter::Context& context, Noun subject) {
  const auto sample = division_sample(subject);
  if (!sample) return std::unexpected(sample.error());
  const auto [a, b] = *sample;
  if (both_direct(a, b)) return D(value(a) % value(b));
  return bigint::atom_from_bigint(context.stack, divide(context.stack, a, b).remainder);
}

JetResult jet_dvr(interpreter::Context& context, Noun subject) {
  const auto sample = division_sample(subject);
  if (!sample) return std::unexpected(sample.error());
  const auto [a, b] = *sample;
  auto& stack = context.stack;
  if (both_direct(a, b)) return noun::Cell::new_(stack, D(value(a) / value(b)), D(value(a) % value(b)));
  // One bigint division yields both the quotient and the remainder.
  const auto [quotient, remainder] = divide(stack, a, b);
  return noun::Cell::new_(stack, bigint::atom_from_bigint(stack, quotient),
                          bigint::atom_from_bigint(stack, remainder));
}

JetResult jet_gte(interpreter::Context& context, Noun subject) {
  return comparison<util::gte_b>(context, subject);
}

JetResult jet_gth(interpreter::Context& context, Noun subject) {
  return comparison<util::gth_b>(context, subject);
}

JetResult jet_lte(interpreter::Context& context, Noun subject) {
  return comparison<util::lte_b>(context, subject);
}

JetResult jet_lth(interpreter::Context& context, Noun subject) {
  return comparison<util::lth_b>(context, subject);
}

JetResult jet_max(interpreter::Context&, Noun subject) {
  const auto sample = read<as::Atom, as::Atom>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [a, b] = *sample;
  // On a tie, >= keeps a; min does the same with <=.
  return compare(a, b) >= 0 ? a : b;
}

JetResult jet_min(interpreter::Context&, Noun subject) {
  const auto sample = read<as::Atom, as::Atom>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [a, b] = *sample;
  return compare(a, b) <= 0 ? a : b;
}

}  // namespace vm::jets::math

namespace vm::jets::math::util {

Atom add(mem::NockStack& stack, Atom a, Atom b) {
  // Two direct atoms are below 2^63 each, so their sum fits one word.
  if (a.is_direct() && b.is_direct()) return Atom::new_from_u64(stack, value(a) + value(b));
  // Mixed or indirect operands go through bigint, and atom_from_bigint gives the normal atom.
  const auto sum = bigint::add(stack, bigint::atom_as_bigint(stack, a), bigint::atom_as_bigint(stack, b));
  return bigint::atom_from_bigint(stack, sum);
}

std::expected<Atom, JetErr> sub(mem::NockStack& stack, Atom a, Atom b) {
  // Checking the order first means the subtraction below cannot wrap. If a is direct then b ≤ a is
  // direct too, e.g. 7 − 3 = 4 in one word.
  if (compare(a, b) < 0) return std::unexpected(BAIL_EXIT);
  if (a.is_direct()) return D(value(a) - value(b));
  // Here a is indirect and b may be of either kind.
  const auto difference = bigint::sub(bigint::atom_as_bigint(stack, a), bigint::atom_as_bigint(stack, b));
  return bigint::atom_from_bigint(stack, difference);
}

// These only compare, ignoring the stack.
bool gte_b(mem::NockStack&, Atom a, Atom b) { return compare(a, b) >= 0; }
bool gth_b(mem::NockStack&, Atom a, Atom b) { return compare(a, b) > 0; }
bool lte_b(mem::NockStack&, Atom a, Atom b) { return compare(a, b) <= 0; }
bool lth_b(mem::NockStack&, Atom a, Atom b) { return compare(a, b) < 0; }

}  // namespace vm::jets::math::util
