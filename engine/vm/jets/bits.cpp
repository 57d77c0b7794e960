/*
 * Jet entry points for the bit-block arms. Each reads its sample with `read`, passing on the
 * reader's error for a malformed shape, and returns trivial cases directly. Otherwise it checks
 * the result's size before building it through layout::assemble, which measures every piece,
 * allocates once and then copies. con, dis and mix share bitwise_jet; can and rap share
 * bloq_list_jet, which hands the sample to a native builder.
 */
#include "vm/jets/bits.h"

#include <algorithm>

#include "vm/context.h"
#include "vm/jets/bits/bitwise.h"
#include "vm/jets/bits/layout.h"
#include "vm/jets/bits/rev.h"
#include "vm/jets/util.h"

namespace vm::jets::bits {
namespace {

using jets::util::block_bits;
using jets::util::read;
using layout::check_result_blocks;
using layout::Piece;
using layout::Step;
using noun::Atom;
using noun::D;
using noun::Noun;
namespace as = jets::util::as;
namespace axis = jets::util::axis;

// con, dis and mix differ only in op.
JetResult bitwise_jet(interpreter::Context& context, Noun subject, bitwise::Op op) {
  const auto sample = read<as::Atom, as::Atom>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [a, b] = *sample;
  return bitwise::combine(context.stack, op, a, b);
}

// [bloq list], the sample of can and rap.
template <auto Build>
JetResult bloq_list_jet(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Bloq, as::Noun>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [bloq, list] = *sample;
  return Build(context.stack, bloq, list);
}

}  // namespace

// Walks the list twice: once to total the blocks and test the terminator and limits, and again
// inside assemble to place each item's low step blocks at consecutive block offsets. For bite [3
// 2] and ~[0x1234 0xff], 0x1234 fills bytes 0-1 and 0xff byte 2, giving 0xff1234.
JetResult rep(mem::NockStack& stack, Noun bite_noun, Noun list) {
  const auto bite = util::decode_bite(bite_noun);
  if (!bite) return std::unexpected(bite.error());
  if (list.raw() == 0) return D(0);
  uint64_t total = 0;
  bool cell_item = false;
  Noun node = list;
  for (; node.is_cell(); node = node.as_cell_unchecked().tail()) {
    total += bite->step;
    if (total >= util::BLOCK_LIMIT) return std::unexpected(BAIL_FAIL);
    cell_item = cell_item || node.as_cell_unchecked().head().is_cell();
  }
  if (node.raw() != 0) return std::unexpected(BAIL_EXIT);
  if (total == 0) return D(0);
  if (const auto fits = check_result_blocks(bite->bloq, total); !fits) {
    return std::unexpected(fits.error());
  }
  // Cell items are only rejected after the size checks, so an oversized list gives BAIL_FAIL even
  // when it also holds cells.
  if (cell_item) return std::unexpected(BAIL_EXIT);
  return layout::assemble(stack, bite->bloq, [&](auto visit) -> Step {
    uint64_t at = 0;
    for (Noun rest = list; rest.is_cell(); rest = rest.as_cell_unchecked().tail()) {
      const Atom item = rest.as_cell_unchecked().head().as_atom_unchecked();
      const Step done = visit(Piece{at, 0, bite->step, item});
      if (!done) return done;
      at += bite->step;
    }
    return {};
  });
}

JetResult jet_bex(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Direct>(subject, {axis::SAMPLE});
  if (!sample) return std::unexpected(sample.error());
  const auto [a] = *sample;
  // An exponent past the free space is refused rather than exhausting the stack.
  if (a > 62 && !jets::util::has_room(context.stack, a / 64 + 3)) return std::unexpected(BAIL_FAIL);
  // For a = 64 the result is two words with bit 0 of the upper one set; the room asked for is two
  // words beyond those.
  return util::bex(context.stack, a);
}

JetResult jet_can(interpreter::Context& context, Noun subject) {
  return bloq_list_jet<util::can>(context, subject);
}

JetResult jet_rap(interpreter::Context& context, Noun subject) {
  return bloq_list_jet<util::rap>(context, subject);
}

JetResult jet_cat(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Bloq, as::Atom, as::Atom>(subject, {axis::HEAD, axis::SECOND, axis::THIRD});
  if (!sample) return std::unexpected(sample.error());
  const auto [bloq, low, high] = *sample;
  // high starts at block met(bloq, low), right above low's top block: for bloq 3, low 0x12 and
  // high 0x34 the result is 0x3412, and a zero low leaves high unchanged.
  const uint64_t low_blocks = util::met(bloq, low);
  const uint64_t high_blocks = util::met(bloq, high);
  if (const auto fits = check_result_blocks(bloq, low_blocks + high_blocks); !fits) {
    return std::unexpected(fits.error());
  }
  return layout::assemble(context.stack, bloq, [&](auto visit) -> Step {
    const Step done = visit(Piece{0, 0, low_blocks, low});
    if (!done) return done;
    return visit(Piece{low_blocks, 0, high_blocks, high});
  });
}

JetResult jet_cut(interpreter::Context& context, Noun subject) {
  // [bloq [from length] atom]
  const auto sample = read<as::Bloq, as::Direct, as::Direct, as::Atom>(subject, {axis::HEAD, 52, 53, axis::THIRD});
  if (!sample) return std::unexpected(sample.error());
  const auto [bloq, from, length, atom] = *sample;
  if (length == 0) return D(0);
  if (const auto fits = check_result_blocks(bloq, length); !fits) return std::unexpected(fits.error());
  // The copy's own limits hold even where nothing is left to copy.
  const auto from_bits = block_bits(from, bloq);
  // For bloq 3, from 1, length 2 and 0x11223344 the result is 0x2233; a start past the atom's end
  // copies nothing and gives 0.
  if (!from_bits || *from_bits + (length << bloq) > jets::util::MAX_BITS) {
    return std::unexpected(BAIL_FAIL);
  }
  return layout::assemble_one(context.stack, bloq, Piece{0, from, length, atom});
}

JetResult jet_end(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Bite, as::Atom>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [bite, atom] = *sample;
  if (bite.step == 0) return D(0);
  // A step covering every block of the atom returns it as it is, without copying; for bloq 3, step
  // 1 and 0x1234 the result is 0x34.
  if (bite.step >= util::met(bite.bloq, atom)) return atom;
  if (const auto fits = check_result_blocks(bite.bloq, bite.step); !fits) {
    return std::unexpected(fits.error());
  }
  return layout::assemble_one(context.stack, bite.bloq, Piece{0, 0, bite.step, atom});
}

JetResult jet_lsh(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Bite, as::Atom>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [bite, atom] = *sample;
  return util::lsh(context.stack, bite.bloq, bite.step, atom);
}

JetResult jet_rsh(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Bite, as::Atom>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [bite, atom] = *sample;
  const uint64_t blocks = util::met(bite.bloq, atom);
  // Shifting out every block gives 0 before the step is turned into bits, so a huge step on a
  // small atom is not a failure.
  if (bite.step >= blocks) return D(0);
  if (!block_bits(bite.step, bite.bloq)) return std::unexpected(BAIL_FAIL);
  // For bloq 3, step 1 and 0x1234 the kept piece is block 1 alone, 0x12.
  return layout::assemble_one(context.stack, bite.bloq,
                              Piece{0, bite.step, blocks - bite.step, atom});
}

JetResult jet_rip(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Bite, as::Atom>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [bite, atom] = *sample;
  return util::rip(context.stack, bite.bloq, bite.step, atom);
}

JetResult jet_met(interpreter::Context&, Noun subject) {
  const auto sample = read<as::Bloq, as::Atom>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [bloq, atom] = *sample;
  return D(util::met(bloq, atom));
}

JetResult jet_rep(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Noun, as::Noun>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  // The bite stays an unparsed noun here; rep accepts either a bare bloq or a [bloq step] cell.
  const auto [bite, list] = *sample;
  return rep(context.stack, bite, list);
}

JetResult jet_rev(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Direct, as::Direct, as::Atom>(subject, {axis::HEAD, axis::SECOND, axis::THIRD});
  if (!sample) return std::unexpected(sample.error());
  const auto [bloq, count, atom] = *sample;
  // bloq is read as a plain direct atom, not as a Bloq, so 63 is the only bound here and anything
  // larger is a malformed sample.
  if (bloq > 63) return std::unexpected(BAIL_EXIT);
  return rev::reverse_blocks(context.stack, bloq, count, atom);
}

JetResult jet_sew(interpreter::Context& context, Noun subject) {
  // [bloq [offset count donor] target]
  const auto sample = read<as::Bloq, as::Word, as::Word, as::Atom, as::Atom>(
      subject, {axis::HEAD, 52, 106, 107, axis::THIRD});
  if (!sample) return std::unexpected(sample.error());
  const auto [bloq, offset, count, donor, target] = *sample;
  if (count == 0) return target;
  uint64_t end = 0;
  if (__builtin_add_overflow(offset, count, &end)) return std::unexpected(BAIL_FAIL);
  // The result covers both the donor's span and all of the target, whichever reaches higher.
  const uint64_t blocks = std::max(end, util::met(bloq, target));
  if (const auto fits = check_result_blocks(bloq, blocks); !fits) return std::unexpected(fits.error());
  // Three pieces: the target's blocks below offset, count blocks of the donor at offset, and the
  // target's blocks from end up. Donor blocks missing past its end stay zero rather than showing
  // the target. For bloq 3, offset 1, count 1, donor 0xaa and target 0x112233 the result is
  // 0x11aa33.
  return layout::assemble(context.stack, bloq, [&](auto visit) -> Step {
    Step done = visit(Piece{0, 0, offset, target});
    if (done) done = visit(Piece{offset, 0, count, donor});
    if (done) done = visit(Piece{end, end, blocks - end, target});
    return done;
  });
}

JetResult jet_xeb(interpreter::Context&, Noun subject) {
  const auto sample = read<as::Atom>(subject, {axis::SAMPLE});
  if (!sample) return std::unexpected(sample.error());
  const auto [atom] = *sample;
  return D(util::bit_length(atom));
}

JetResult jet_con(interpreter::Context& context, Noun subject) {
  return bitwise_jet(context, subject, bitwise::Op::Or);
}

JetResult jet_dis(interpreter::Context& context, Noun subject) {
  return bitwise_jet(context, subject, bitwise::Op::And);
}

JetResult jet_mix(interpreter::Context& context, Noun subject) {
  return bitwise_jet(context, subject, bitwise::Op::Xor);
}

}  // namespace vm::jets::bits
