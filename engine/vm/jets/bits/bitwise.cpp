/*
 * Combines two atoms with OR, AND or XOR, one 64-bit word at a time.
 */
#include "vm/jets/bits/bitwise.h"

#include <algorithm>
#include <functional>

namespace vm::jets::bits::bitwise {
namespace {

template <class F>
noun::Atom combine_with(mem::NockStack& stack, F f, const noun::Atom& a, const noun::Atom& b) {
  // Two direct atoms combine into one below 2^63.
  if (a.is_direct() && b.is_direct()) {
    return noun::DirectAtom::new_unchecked(f(a.as_noun().raw(), b.as_noun().raw()));
  }
  const auto left = a.as_bitslice().words();
  const auto right = b.as_bitslice().words();
  const uint64_t common = std::min(left.size(), right.size());
  // The result is as wide as the longer atom; its extra words meet zero, which keeps them under Or
  // and Xor and clears them under And.
  const auto longer = left.size() > right.size() ? left : right;
  auto [atom, out] = noun::IndirectAtom::new_zeroed(stack, longer.size());
  for (uint64_t i = 0; i < common; ++i) out[i] = f(left[i], right[i]);
  for (uint64_t i = common; i < longer.size(); ++i) out[i] = f(longer[i], uint64_t{0});
  // Trimming drops top zero words, so the And of two atoms with no common set bits comes back as
  // 0.
  return atom.normalize_as_atom();
}

}  // namespace

noun::Atom combine(mem::NockStack& stack, Op op, noun::Atom a, noun::Atom b) {
  switch (op) {
    case Op::Or:
      return combine_with(stack, std::bit_or<uint64_t>(), a, b);
    case Op::And:
      return combine_with(stack, std::bit_and<uint64_t>(), a, b);
    case Op::Xor:
      return combine_with(stack, std::bit_xor<uint64_t>(), a, b);
  }
  return noun::D(0);
}

}  // namespace vm::jets::bits::bitwise
