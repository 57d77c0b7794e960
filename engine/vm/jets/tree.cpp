/*
 * Jets for Nock axis arithmetic. Each reads its sample with read and bails with BAIL_EXIT on an
 * axis too small to have a path, or on a zero peg argument. A result that fits in 63 bits is
 * returned as a direct atom; a larger one is written into a zeroed indirect atom on the context's
 * stack and then normalized. cap tests the bit just below the top one, mas moves the top bit down
 * one place, and peg puts a's bits above the path bits of b.
 */
#include "vm/jets/tree.h"

#include <gmp.h>

#include <cstring>

#include "vm/context.h"
#include "vm/jets/bits/util.h"
#include "vm/jets/util.h"

namespace vm::jets::tree {
namespace {

using bits::util::bit_length;
using bitslice::low_bits;
using jets::util::read;
using noun::Atom;
using noun::D;
using noun::IndirectAtom;
using noun::Noun;
namespace as = jets::util::as;
namespace axis = jets::util::axis;

// Bit `index` counts from the least significant bit of words[0]; the index must fall inside the
// span.
bool bit(std::span<const uint64_t> words, uint64_t index) { return (words[index / 64] >> (index % 64)) & 1; }


// a × 2^shift + (b mod 2^shift) for a shift below b's bit length: a's words
// shifted into place, b's low words below them.
Atom place_above(mem::NockStack& stack, const Atom& a, uint64_t a_bits, const Atom& b, uint64_t shift) {
  // Example: shift 70 gives offset 1 whole word and within 6 bits.
  const uint64_t offset = shift / 64;
  const uint64_t within = shift % 64;
  const auto high = a.as_bitslice().words();
  const auto low = b.as_bitslice().words();
  // The atom is zeroed, so words above a's top bit read as 0 after the copies.
  auto [result, data] = IndirectAtom::new_zeroed(stack, (shift + a_bits + 63) / 64);
  if (within == 0) {
    std::memcpy(data + offset, high.data(), high.size_bytes());
  } else if (const uint64_t carry = mpn_lshift(data + offset, high.data(), high.size(), within); carry != 0) {
    data[offset + high.size()] = carry;
  }
  std::memcpy(data, low.data(), offset * 8);
  // In the shared word a's bits start at bit `within`, so b's bits below that are OR'd in under
  // them. b has a word at `offset` because shift is below its bit length.
  if (within != 0) data[offset] |= low[offset] & low_bits(within);
  return result.normalize_as_atom();
}

}  // namespace

JetResult jet_cap(interpreter::Context&, Noun subject) {
  const auto sample = read<as::Atom>(subject, {axis::SAMPLE});
  if (!sample) return std::unexpected(sample.error());
  const auto [a] = *sample;
  const uint64_t bits = bit_length(a);
  // Axes 0 and 1 have no first step.
  if (bits < 2) return std::unexpected(BAIL_EXIT);
  // Example: axis 5 is 101; the bit below its top is 0 (head first), so the result is 2.
  return D(bit(a.as_bitslice().words(), bits - 2) ? 3 : 2);
}

// 2^(d − 2) + (a mod 2^(d − 2)) for an axis a of d bits: its top bit cleared
// and the one below it set.
JetResult jet_mas(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Atom>(subject, {axis::SAMPLE});
  if (!sample) return std::unexpected(sample.error());
  const auto [a] = *sample;
  const uint64_t bits = bit_length(a);
  if (bits < 2) return std::unexpected(BAIL_EXIT);
  // Example: axis 6 (110) has top 2; bit 0 is kept as 0 and bit 1 is set, giving 2.
  const uint64_t top = bits - 1;
  const auto words = a.as_bitslice().words();
  if (a.is_direct()) return D((words[0] & low_bits(top - 1)) | uint64_t{1} << (top - 1));
  const uint64_t length = (top + 63) / 64;
  auto [result, data] = IndirectAtom::new_zeroed(context.stack, length);
  std::memcpy(data, words.data(), length * 8);
  // When top is a multiple of 64, the top bit lies past the copied words and needs no clearing.
  if (top / 64 < length) data[top / 64] &= low_bits(top % 64);
  data[(top - 1) / 64] |= uint64_t{1} << ((top - 1) % 64);
  return result.normalize_as_atom();
}

JetResult jet_peg(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Atom, as::Atom>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [a, b] = *sample;
  const uint64_t a_bits = bit_length(a);
  const uint64_t b_bits = bit_length(b);
  if (a_bits == 0 || b_bits == 0) return std::unexpected(BAIL_EXIT);
  // The length of b's path. Example: peg 2 3 has shift 1, giving 2 << 1 | 1 = 5.
  const uint64_t shift = b_bits - 1;
  if (shift + a_bits <= 63) return D(a.as_noun().raw() << shift | (b.as_noun().raw() & low_bits(shift)));
  return place_above(context.stack, a, a_bits, b, shift);
}

}  // namespace vm::jets::tree
