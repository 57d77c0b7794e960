/*
 * Reverses the low count blocks of an atom. Blocks below the source's lowest set bit are zero, so
 * only blocks from that first non-zero block up to the lower of count and met are moved, and the
 * result is sized so that first block lands exactly at its top. Blocks of a word or more move as
 * whole words; smaller ones are masked out one at a time.
 */
#include "vm/jets/bits/rev.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "vm/jets/bits/util.h"
#include "vm/jets/util.h"

namespace vm::jets::bits::rev {
namespace {

using noun::Atom;

// Index of the lowest set bit of a non-zero atom.
uint64_t lowest_one(std::span<const uint64_t> words) {
  uint64_t i = 0;
  while (words[i] == 0) ++i;
  return 64 * i + static_cast<uint64_t>(std::countr_zero(words[i]));
}

// Blocks of whole words: block i of the source becomes block count - 1 - i.
void reverse_word_blocks(uint64_t bloq, uint64_t count, uint64_t first, uint64_t end,
                         std::span<const uint64_t> source, uint64_t* out) {
  const uint64_t per_block = uint64_t{1} << (bloq - 6);
  for (uint64_t i = first; i < end; ++i) {
    const uint64_t start = i * per_block;
    const uint64_t words = std::min(per_block, source.size() - start);
    // The source's top block may be short of whole words; only the words it has are copied and the
    // rest stay zero.
    std::memcpy(out + (count - 1 - i) * per_block, source.data() + start, words * 8);
  }
}

// Blocks inside words: a block never straddles two words.
void reverse_small_blocks(uint64_t bloq, uint64_t count, uint64_t first, uint64_t end,
                          std::span<const uint64_t> source, uint64_t* out) {
  const uint64_t width = uint64_t{1} << bloq;
  const uint64_t mask = (uint64_t{1} << width) - 1;
  for (uint64_t i = first; i < end; ++i) {
    const uint64_t from = i << bloq;
    const uint64_t to = (count - 1 - i) << bloq;
    const uint64_t block = (source[from >> 6] >> (from & 63)) & mask;
    out[to >> 6] |= block << (to & 63);
  }
}

}  // namespace

JetResult reverse_blocks(mem::NockStack& stack, uint64_t bloq, uint64_t count, Atom atom) {
  if (count == 0 || atom.as_noun().raw() == 0) return noun::D(0);
  const auto source = atom.as_bitslice().words();
  const uint64_t first = lowest_one(source) >> bloq;
  if (first >= count) return noun::D(0);
  // The source's lowest non-zero block becomes the result's top block.
  const uint64_t bits = util::bit_length(atom);
  // For bloq 3, count 4 and 0x100, block 1 holds the lowest set bit and lands at block 2 with one
  // significant bit, giving 17 bits and the result 0x10000.
  const uint64_t first_top = std::min(bits, (first + 1) << bloq) - (first << bloq);
  const uint64_t below = count - 1 - first;
  // The two-part test keeps below << bloq from wrapping.
  if (below > (util::MAX_RESULT_BITS >> bloq) ||
      first_top > util::MAX_RESULT_BITS - (below << bloq)) {
    return std::unexpected(BAIL_FAIL);
  }
  const uint64_t words = ((below << bloq) + first_top + 63) / 64;
  if (!jets::util::has_room(stack, words + 2)) return std::unexpected(BAIL_FAIL);
  auto [result, out] = noun::IndirectAtom::new_zeroed(stack, words);
  const uint64_t end = std::min(count, util::met(bloq, atom));
  if (bloq >= 6) {
    reverse_word_blocks(bloq, count, first, end, source, out);
  } else {
    reverse_small_blocks(bloq, count, first, end, source, out);
  }
  return result.normalize_as_atom();
}

}  // namespace vm::jets::bits::rev
