#pragma once
// Builds an atom from block copies of other atoms in two passes over the same
// pieces: the first finds the highest bit any piece can set, so the result is
// allocated once with the words it needs, the second copies. Pieces are cut
// to their source's blocks first: bits past a source's end read as zero and
// never widen the result.

#include <cstdint>
#include <expected>
#include <optional>

#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::jets::bits::layout {

// BAIL_FAIL unless `blocks` blocks fit a result built by a bit jet.
std::expected<void, JetErr> check_result_blocks(uint64_t bloq, uint64_t blocks);

// `blocks` blocks from block `from` of `source`, put at block `to`.
struct Piece {
  uint64_t to;
  uint64_t from;
  uint64_t blocks;
  noun::Atom source;
};

using Step = std::expected<void, JetErr>;

class Layout {
 public:
  explicit Layout(uint64_t bloq) : bloq_(bloq) {}
  // A one-word result is built in the layout itself.
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  void measure(const Piece& piece);
  // BAIL_FAIL past the result bit limit or beyond the stack's free space.
  Step allocate(mem::NockStack& stack);
  Step copy(const Piece& piece) const;
  noun::Atom finish(mem::NockStack& stack) const;

 private:
  uint64_t bloq_;
  uint64_t top_bits_ = 0;
  std::optional<noun::IndirectAtom> atom_;
  uint64_t word_ = 0;
  uint64_t* words_ = &word_;
};

// The atom made of the pieces that `for_each_piece(visit)` hands to `visit`
// (a Step-returning callable), stopping at the first failure of either.
template <class ForEachPiece>
JetResult assemble(mem::NockStack& stack, uint64_t bloq, ForEachPiece&& for_each_piece) {
  Layout layout(bloq);
  const Step measured = for_each_piece([&](const Piece& piece) -> Step {
    layout.measure(piece);
    return {};
  });
  if (!measured) return std::unexpected(measured.error());
  if (const Step room = layout.allocate(stack); !room) return std::unexpected(room.error());
  const Step copied = for_each_piece([&](const Piece& piece) { return layout.copy(piece); });
  if (!copied) return std::unexpected(copied.error());
  return layout.finish(stack);
}

// The atom of one piece.
JetResult assemble_one(mem::NockStack& stack, uint64_t bloq, const Piece& piece);

}  // namespace vm::jets::bits::layout
