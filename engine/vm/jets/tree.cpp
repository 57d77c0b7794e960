#include "vm/jets/tree.h"

#include <gmp.h>

#include <cstring>

#include "vm/interpreter.h"
#include "vm/jets/bits/util.h"
#include "vm/jets/util.h"

namespace vm::jets::tree {
namespace {

using bits::util::bit_length;
using noun::Atom;
using noun::D;
using noun::IndirectAtom;
using noun::Noun;

bool bit(std::span<const uint64_t> words, uint64_t index) { return (words[index / 64] >> (index % 64)) & 1; }

uint64_t low_bits(uint64_t word, uint64_t count) { return word & ((uint64_t{1} << count) - 1); }

// The sample of cap and mas with its bit length, which is 2 or more.
struct Axis {
  Atom atom;
  uint64_t bits;
};
std::expected<Axis, JetErr> axis_sample(Noun subject) {
  const auto atom = jets::util::atom_at(subject, 6);
  if (!atom) return std::unexpected(atom.error());
  const uint64_t bits = bit_length(*atom);
  if (bits < 2) return std::unexpected(BAIL_EXIT);
  return Axis{*atom, bits};
}

// a × 2^shift + (b mod 2^shift) for a shift below b's bit length: a's words
// shifted into place, b's low words below them.
Atom place_above(mem::NockStack& stack, const Atom& a, uint64_t a_bits, const Atom& b, uint64_t shift) {
  const uint64_t offset = shift / 64;
  const uint64_t within = shift % 64;
  const auto high = a.as_bitslice().words();
  const auto low = b.as_bitslice().words();
  auto [result, data] = IndirectAtom::new_zeroed(stack, (shift + a_bits + 63) / 64);
  if (within == 0) {
    std::memcpy(data + offset, high.data(), high.size_bytes());
  } else if (const uint64_t carry = mpn_lshift(data + offset, high.data(), high.size(), within); carry != 0) {
    data[offset + high.size()] = carry;
  }
  std::memcpy(data, low.data(), offset * 8);
  if (within != 0) data[offset] |= low_bits(low[offset], within);
  return result.normalize_as_atom();
}

}  // namespace

JetResult jet_cap(interpreter::Context&, Noun subject) {
  const auto axis = axis_sample(subject);
  if (!axis) return std::unexpected(axis.error());
  return D(bit(axis->atom.as_bitslice().words(), axis->bits - 2) ? 3 : 2);
}

// 2^(d − 2) + (a mod 2^(d − 2)) for an axis a of d bits: its top bit cleared
// and the one below it set.
JetResult jet_mas(interpreter::Context& context, Noun subject) {
  const auto axis = axis_sample(subject);
  if (!axis) return std::unexpected(axis.error());
  const uint64_t top = axis->bits - 1;
  const auto words = axis->atom.as_bitslice().words();
  if (axis->atom.is_direct()) return D(low_bits(words[0], top - 1) | uint64_t{1} << (top - 1));
  const uint64_t length = (top + 63) / 64;
  auto [result, data] = IndirectAtom::new_zeroed(context.stack, length);
  std::memcpy(data, words.data(), length * 8);
  if (top / 64 < length) data[top / 64] = low_bits(data[top / 64], top % 64);
  data[(top - 1) / 64] |= uint64_t{1} << ((top - 1) % 64);
  return result.normalize_as_atom();
}

JetResult jet_peg(interpreter::Context& context, Noun subject) {
  const auto sample = jets::util::atom_pair(subject);
  if (!sample) return std::unexpected(sample.error());
  const uint64_t a_bits = bit_length(sample->head);
  const uint64_t b_bits = bit_length(sample->tail);
  if (a_bits == 0 || b_bits == 0) return std::unexpected(BAIL_EXIT);
  const uint64_t shift = b_bits - 1;
  if (shift + a_bits <= 63) {
    const uint64_t a = sample->head.as_noun().raw();
    const uint64_t b = sample->tail.as_noun().raw();
    return D(a << shift | low_bits(b, shift));
  }
  return place_above(context.stack, sample->head, a_bits, sample->tail, shift);
}

}  // namespace vm::jets::tree
