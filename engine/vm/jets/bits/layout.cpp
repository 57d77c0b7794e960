/*
 * Implements the two passes of Layout: measure raises the highest bit any piece will set, allocate
 * makes one zeroed indirect atom only when that passes one word, copy writes each piece's present
 * blocks into it, and finish trims the result.
 */
#include "vm/jets/bits/layout.h"

#include <algorithm>

#include "vm/jets/bits/util.h"
#include "vm/jets/util.h"

namespace vm::jets::bits::layout {
namespace {

using jets::util::block_bits;

// The piece's block count once cut to the blocks its source has.
uint64_t present_blocks(uint64_t bloq, const Piece& piece) {
  const uint64_t blocks = util::met(bloq, piece.source);
  // A piece starting past its source's last block copies nothing.
  if (piece.from >= blocks) return 0;
  return std::min(piece.blocks, blocks - piece.from);
}

}  // namespace

std::expected<void, JetErr> check_result_blocks(uint64_t bloq, uint64_t blocks) {
  const auto bits = block_bits(blocks, bloq);
  // A block count whose bit size block_bits cannot give fails the same way as one past the limit.
  if (!bits || *bits > util::MAX_RESULT_BITS) return std::unexpected(BAIL_FAIL);
  return {};
}

void Layout::measure(const Piece& piece) {
  const uint64_t blocks = present_blocks(bloq_, piece);
  if (blocks == 0) return;
  const uint64_t content =
      std::min(blocks << bloq_, util::bit_length(piece.source) - (piece.from << bloq_));
  const auto to_bits = block_bits(piece.to, bloq_);
  // Past the limit: allocate refuses it.
  const uint64_t top = to_bits ? *to_bits + content : UINT64_MAX;
  top_bits_ = std::max(top_bits_, top);
}

Step Layout::allocate(mem::NockStack& stack) {
  // Up to 64 bits the result is built in word_, where words_ already points.
  if (top_bits_ <= 64) return {};
  if (top_bits_ > util::MAX_RESULT_BITS) return std::unexpected(BAIL_FAIL);
  const uint64_t words = (top_bits_ + 63) / 64;
  if (!jets::util::has_room(stack, words + 2)) return std::unexpected(BAIL_FAIL);
  auto [atom, data] = noun::IndirectAtom::new_zeroed(stack, words);
  atom_ = atom;
  words_ = data;
  return {};
}

Step Layout::copy(const Piece& piece) const {
  const uint64_t blocks = present_blocks(bloq_, piece);
  if (blocks == 0) return {};
  return jets::util::chop(bloq_, piece.from, blocks, piece.to,
                          bitslice::BitSliceMut(words_, (top_bits_ + 63) / 64),
                          piece.source.as_bitslice());
}

noun::Atom Layout::finish(mem::NockStack& stack) const {
  if (!atom_) return noun::Atom::new_from_u64(stack, word_);
  return atom_->normalize_as_atom();
}

JetResult assemble_one(mem::NockStack& stack, uint64_t bloq, const Piece& piece) {
  return assemble(stack, bloq, [&](auto visit) { return visit(piece); });
}

}  // namespace vm::jets::bits::layout
