/*
 * Native helpers of the bit jets: decoding bloq and bite samples, measuring atoms in bits and
 * blocks, and building the results of bex, lsh, rip, can and rap. The builders check their list
 * shape and result size before allocating, then hand the placement of blocks to layout::assemble;
 * con reuses the word-wise combine.
 */
#include "vm/jets/bits/util.h"

#include <bit>

#include "vm/jets/bits/bitwise.h"
#include "vm/jets/bits/layout.h"
#include "vm/jets/util.h"

namespace vm::jets::bits::util {
namespace {

using jets::util::block_bits;
using layout::check_result_blocks;
using layout::Piece;
using layout::Step;
using noun::Atom;
using noun::Cell;
using noun::D;
using noun::Noun;

// rip into chunks narrower than a word, read straight from the atom's words.
Noun rip_direct(mem::NockStack& stack, uint64_t width, uint64_t chunks, const Atom& atom) {
  const auto words = atom.as_bitslice().words();
  Noun list = D(0);
  // Built from the top chunk down, so the list's head is the lowest chunk.
  for (uint64_t i = chunks; i-- > 0;) {
    list = Cell::new_(stack, D(jets::util::read_bits(words, i * width, width)), list);
  }
  return list;
}

}  // namespace

std::expected<uint64_t, JetErr> decode_bloq(Noun bloq) {
  // An indirect bloq is malformed; a direct one above MAX_BLOQ is too large.
  if (!bloq.is_direct()) return std::unexpected(BAIL_EXIT);
  if (bloq.raw() > MAX_BLOQ) return std::unexpected(BAIL_FAIL);
  return bloq.raw();
}

std::expected<Bite, JetErr> decode_bite(Noun bite) {
  if (!bite.is_cell()) {
    const auto bloq = decode_bloq(bite);
    if (!bloq) return std::unexpected(bloq.error());
    // A bare bloq means one block per step.
    return Bite{*bloq, 1};
  }
  const Cell pair = bite.as_cell_unchecked();
  const auto bloq = decode_bloq(pair.head());
  if (!bloq) return std::unexpected(bloq.error());
  if (!pair.tail().is_direct()) return std::unexpected(BAIL_EXIT);
  return Bite{*bloq, pair.tail().raw()};
}

uint64_t bit_length(const Atom& atom) {
  if (atom.is_direct()) return std::bit_width(atom.as_noun().raw());
  const auto words = atom.as_bitslice().words();
  // Relies on an indirect atom's top word being non-zero.
  return 64 * words.size() - static_cast<uint64_t>(std::countl_zero(words.back()));
}

Atom bex(mem::NockStack& stack, uint64_t a) {
  if (a <= 62) return D(uint64_t{1} << a);
  auto [atom, words] = noun::IndirectAtom::new_zeroed(stack, a / 64 + 1);
  // For a = 100 this is two words with bit 36 of the upper one set.
  words[a / 64] = uint64_t{1} << (a % 64);
  return atom;
}

uint64_t met(uint64_t bloq, const Atom& atom) {
  if (atom.as_noun().raw() == 0) return 0;
  if (bloq >= 6) {
    const uint64_t per_block = uint64_t{1} << (bloq - 6);
    // From bloq 6 up, blocks hold whole words, so words are counted: at bloq 7, a three-word atom
    // spans 2 blocks.
    return (atom.size() + per_block - 1) >> (bloq - 6);
  }
  // Below that the bit length is rounded up: 0x1234 has 13 bits, so 2 blocks at bloq 3.
  return (bit_length(atom) + (uint64_t{1} << bloq) - 1) >> bloq;
}

JetResult lsh(mem::NockStack& stack, uint64_t bloq, uint64_t step, Atom atom) {
  if (atom.as_noun().raw() == 0) return D(0);
  const auto shift = block_bits(step, bloq);
  // The shift is tested on its own first, so subtracting it from MAX_RESULT_BITS cannot underflow.
  if (!shift || *shift > MAX_RESULT_BITS || bit_length(atom) > MAX_RESULT_BITS - *shift) {
    return std::unexpected(BAIL_FAIL);
  }
  return layout::assemble_one(stack, bloq, Piece{step, 0, met(bloq, atom), atom});
}

JetResult rip(mem::NockStack& stack, uint64_t bloq, uint64_t step, Atom atom) {
  if (atom.as_noun().raw() == 0) return D(0);
  // A zero step would divide by zero below.
  if (step == 0) return std::unexpected(BAIL_EXIT);
  const uint64_t blocks = met(bloq, atom);
  // Rounded up: for bloq 3, step 2 and 0x123456, 3 blocks give 2 chunks, ~[0x3456 0x12].
  const uint64_t chunks = blocks / step + (blocks % step != 0);
  // A cell per chunk, and chunks wider than a direct atom share out the
  // atom's words plus their own headers.
  const auto chunk_bits = block_bits(step, bloq);
  const bool indirect = !chunk_bits || *chunk_bits > 63;
  const uint64_t words = 3 * chunks + (indirect ? 3 * chunks + atom.size() : 0);
  if (!jets::util::has_room(stack, words)) return std::unexpected(BAIL_FAIL);
  // Chunks of at most 63 bits are read straight into direct atoms without a layout.
  if (!indirect) return rip_direct(stack, *chunk_bits, chunks, atom);
  Noun list = D(0);
  for (uint64_t i = chunks; i-- > 0;) {
    const auto chunk = layout::assemble_one(stack, bloq, Piece{0, i * step, step, atom});
    if (!chunk) return chunk;
    list = Cell::new_(stack, *chunk, list);
  }
  return list;
}

JetResult can(mem::NockStack& stack, uint64_t bloq, Noun list) {
  uint64_t total = 0;
  bool cell_tail = false;
  Noun node = list;
  for (; node.is_cell(); node = node.as_cell_unchecked().tail()) {
    const Noun item = node.as_cell_unchecked().head();
    // Each item must be a [step atom] cell with a direct step.
    if (!item.is_cell()) return std::unexpected(BAIL_EXIT);
    const Noun step = item.as_cell_unchecked().head();
    if (!step.is_direct()) return std::unexpected(BAIL_EXIT);
    total += step.raw();
    if (total >= BLOCK_LIMIT) return std::unexpected(BAIL_FAIL);
    cell_tail = cell_tail || item.as_cell_unchecked().tail().is_cell();
  }
  if (node.raw() != 0) return std::unexpected(BAIL_EXIT);
  if (total == 0) return D(0);
  if (const auto fits = check_result_blocks(bloq, total); !fits) return std::unexpected(fits.error());
  // A cell where an atom should be is only reported after the size checks.
  if (cell_tail) return std::unexpected(BAIL_EXIT);
  // For bloq 3 and ~[[1 0x1234] [2 0xff]], byte 0 is 0x34 and bytes 1-2 are 0xff and 0, giving
  // 0xff34.
  return layout::assemble(stack, bloq, [&](auto visit) -> Step {
    uint64_t at = 0;
    for (Noun rest = list; rest.is_cell(); rest = rest.as_cell_unchecked().tail()) {
      const Cell item = rest.as_cell_unchecked().head().as_cell_unchecked();
      const uint64_t step = item.head().raw();
      const Step done = visit(Piece{at, 0, step, item.tail().as_atom_unchecked()});
      if (!done) return done;
      at += step;
    }
    return {};
  });
}

JetResult rap(mem::NockStack& stack, uint64_t bloq, Noun list) {
  uint64_t total = 0;
  Noun node = list;
  for (; node.is_cell(); node = node.as_cell_unchecked().tail()) {
    const Noun item = node.as_cell_unchecked().head();
    if (!item.is_atom()) return std::unexpected(BAIL_EXIT);
    // Each atom takes exactly its own blocks, so a zero item adds nothing: bloq 3 and ~[0x12 0
    // 0x34] give 0x3412.
    total += met(bloq, item.as_atom_unchecked());
    if (total >= BLOCK_LIMIT) return std::unexpected(BAIL_FAIL);
  }
  if (node.raw() != 0) return std::unexpected(BAIL_EXIT);
  if (total == 0) return D(0);
  if (const auto fits = check_result_blocks(bloq, total); !fits) return std::unexpected(fits.error());
  return layout::assemble(stack, bloq, [&](auto visit) -> Step {
    uint64_t at = 0;
    for (Noun rest = list; rest.is_cell(); rest = rest.as_cell_unchecked().tail()) {
      const Atom item = rest.as_cell_unchecked().head().as_atom_unchecked();
      const uint64_t blocks = met(bloq, item);
      const Step done = visit(Piece{at, 0, blocks, item});
      if (!done) return done;
      at += blocks;
    }
    return {};
  });
}

Atom con(mem::NockStack& stack, Atom a, Atom b) {
  return bitwise::combine(stack, bitwise::Op::Or, a, b);
}

}  // namespace vm::jets::bits::util
