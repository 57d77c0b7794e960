#include "vm/jets/math.h"

#include <algorithm>
#include <compare>
#include <cstring>

#include "vm/bigint.h"
#include "vm/interpreter.h"
#include "vm/jets/util.h"
#include "vm/panic.h"

namespace vm::jets::math {
namespace {

using jets::util::AtomPair;
using noun::Atom;
using noun::D;
using noun::IndirectAtom;
using noun::Noun;

bool both_direct(const AtomPair& pair) { return pair.head.is_direct() && pair.tail.is_direct(); }
// The value of a direct atom.
uint64_t value(Atom direct) { return direct.as_noun().raw(); }
// 0 is always direct.
bool is_zero(Atom atom) { return atom.as_noun().raw() == 0; }
Noun loobean(bool yes) { return D(yes ? 0 : 1); }

// Atoms are normal, so more words is the larger value, and a direct atom is
// below every indirect one of the same single word.
std::strong_ordering compare(Atom a, Atom b) {
  if (a.is_direct() && b.is_direct()) return value(a) <=> value(b);
  const auto x = a.as_bitslice().words();
  const auto y = b.as_bitslice().words();
  if (x.size() != y.size()) return x.size() <=> y.size();
  return std::lexicographical_compare_three_way(x.rbegin(), x.rend(), y.rbegin(), y.rend());
}

template <class Op>
JetResult on_pair(interpreter::Context& context, Noun subject, Op op) {
  const auto sample = jets::util::atom_pair(subject);
  if (!sample) return std::unexpected(sample.error());
  return op(context.stack, *sample);
}

template <bool (*Test)(mem::NockStack&, Atom, Atom)>
JetResult comparison(interpreter::Context& context, Noun subject) {
  return on_pair(context, subject, [](mem::NockStack& stack, const AtomPair& sample) -> JetResult {
    return loobean(Test(stack, sample.head, sample.tail));
  });
}

// Cheaper than a big-integer subtraction of 1: the zero words below the lowest
// set bit become ones and that bit is cleared.
Atom decrement_indirect(mem::NockStack& stack, IndirectAtom atom) {
  const auto words = atom.as_slice();
  auto [copy, data] = IndirectAtom::new_zeroed(stack, words.size());
  std::memcpy(data, words.data(), words.size_bytes());
  size_t at = 0;
  while (at < words.size() && data[at] == 0) data[at++] = ~uint64_t{0};
  if (at == words.size()) [[unlikely]] panic("Decrementing 0 stored as an indirect atom");
  data[at] -= 1;
  return copy.normalize_as_atom();
}

// The sample of div, mod and dvr, the divisor checked before anything else.
std::expected<AtomPair, JetErr> division_sample(Noun subject) {
  const auto sample = jets::util::atom_pair(subject);
  if (sample && is_zero(sample->tail)) return std::unexpected(BAIL_EXIT);
  return sample;
}

// For operands that are not both direct.
bigint::DivRem divide(mem::NockStack& stack, const AtomPair& sample) {
  return bigint::div_rem(stack, bigint::atom_as_bigint(stack, sample.head),
                         bigint::atom_as_bigint(stack, sample.tail));
}

}  // namespace

JetResult jet_add(interpreter::Context& context, Noun subject) {
  return on_pair(context, subject, [](mem::NockStack& stack, const AtomPair& sample) -> JetResult {
    return util::add(stack, sample.head, sample.tail);
  });
}

JetResult jet_sub(interpreter::Context& context, Noun subject) {
  return on_pair(context, subject, [](mem::NockStack& stack, const AtomPair& sample) -> JetResult {
    return util::sub(stack, sample.head, sample.tail);
  });
}

JetResult jet_dec(interpreter::Context& context, Noun subject) {
  const auto sample = jets::util::atom_at(subject, 6);
  if (!sample) return std::unexpected(sample.error());
  if (sample->is_indirect()) {
    return decrement_indirect(context.stack, sample->as_noun().as_indirect_unchecked());
  }
  if (is_zero(*sample)) return std::unexpected(BAIL_EXIT);
  return D(value(*sample) - 1);
}

JetResult jet_mul(interpreter::Context& context, Noun subject) {
  return on_pair(context, subject, [](mem::NockStack& stack, const AtomPair& sample) -> JetResult {
    if (!both_direct(sample)) {
      const auto product = bigint::mul(stack, bigint::atom_as_bigint(stack, sample.head),
                                       bigint::atom_as_bigint(stack, sample.tail));
      return bigint::atom_from_bigint(stack, product);
    }
    const auto product = static_cast<unsigned __int128>(value(sample.head)) * value(sample.tail);
    const auto low = static_cast<uint64_t>(product);
    const auto high = static_cast<uint64_t>(product >> 64);
    if (high == 0) return Atom::new_from_u64(stack, low);
    auto [atom, data] = IndirectAtom::new_zeroed(stack, 2);
    data[0] = low;
    data[1] = high;
    return atom;
  });
}

JetResult jet_div(interpreter::Context& context, Noun subject) {
  const auto sample = division_sample(subject);
  if (!sample) return std::unexpected(sample.error());
  if (both_direct(*sample)) return D(value(sample->head) / value(sample->tail));
  auto& stack = context.stack;
  return bigint::atom_from_bigint(stack, divide(stack, *sample).quotient);
}

JetResult jet_mod(interpreter::Context& context, Noun subject) {
  const auto sample = division_sample(subject);
  if (!sample) return std::unexpected(sample.error());
  if (both_direct(*sample)) return D(value(sample->head) % value(sample->tail));
  auto& stack = context.stack;
  return bigint::atom_from_bigint(stack, divide(stack, *sample).remainder);
}

JetResult jet_dvr(interpreter::Context& context, Noun subject) {
  const auto sample = division_sample(subject);
  if (!sample) return std::unexpected(sample.error());
  auto& stack = context.stack;
  if (both_direct(*sample)) {
    const uint64_t a = value(sample->head);
    const uint64_t b = value(sample->tail);
    return noun::Cell::new_(stack, D(a / b), D(a % b));
  }
  const auto [quotient, remainder] = divide(stack, *sample);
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

JetResult jet_max(interpreter::Context& context, Noun subject) {
  return on_pair(context, subject, [](mem::NockStack&, const AtomPair& sample) -> JetResult {
    return compare(sample.head, sample.tail) >= 0 ? sample.head : sample.tail;
  });
}

JetResult jet_min(interpreter::Context& context, Noun subject) {
  return on_pair(context, subject, [](mem::NockStack&, const AtomPair& sample) -> JetResult {
    return compare(sample.head, sample.tail) <= 0 ? sample.head : sample.tail;
  });
}

}  // namespace vm::jets::math

namespace vm::jets::math::util {

Atom add(mem::NockStack& stack, Atom a, Atom b) {
  // Two direct atoms are below 2^63 each, so their sum fits one word.
  if (a.is_direct() && b.is_direct()) return Atom::new_from_u64(stack, value(a) + value(b));
  const auto sum = bigint::add(stack, bigint::atom_as_bigint(stack, a), bigint::atom_as_bigint(stack, b));
  return bigint::atom_from_bigint(stack, sum);
}

std::expected<Atom, JetErr> sub(mem::NockStack& stack, Atom a, Atom b) {
  if (compare(a, b) < 0) return std::unexpected(BAIL_EXIT);
  if (a.is_direct()) return D(value(a) - value(b));
  const auto difference = bigint::sub(bigint::atom_as_bigint(stack, a), bigint::atom_as_bigint(stack, b));
  return bigint::atom_from_bigint(stack, difference);
}

bool gte_b(mem::NockStack&, Atom a, Atom b) { return compare(a, b) >= 0; }
bool gth_b(mem::NockStack&, Atom a, Atom b) { return compare(a, b) > 0; }
bool lte_b(mem::NockStack&, Atom a, Atom b) { return compare(a, b) <= 0; }
bool lth_b(mem::NockStack&, Atom a, Atom b) { return compare(a, b) < 0; }

}  // namespace vm::jets::math::util
