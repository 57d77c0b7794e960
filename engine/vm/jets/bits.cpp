#include "vm/jets/bits.h"

#include <algorithm>

#include "vm/interpreter.h"
#include "vm/jets/bits/bitwise.h"
#include "vm/jets/bits/layout.h"
#include "vm/jets/bits/rev.h"
#include "vm/jets/util.h"

namespace vm::jets::bits {
namespace {

using layout::check_result_blocks;
using layout::Piece;
using layout::Step;
using jets::util::atom_at;
using jets::util::block_bits;
using noun::Atom;
using noun::D;
using noun::Noun;

// Subject axes of sample parts: sample axis 2 is subject axis 12, and so on.
constexpr uint64_t SAMPLE = 6;
constexpr uint64_t HEAD = 12;
constexpr uint64_t TAIL = 13;
constexpr uint64_t SECOND = 26;  // [a b c]: b
constexpr uint64_t THIRD = 27;   // [a b c]: c
constexpr uint64_t SECOND_HEAD = 52;
constexpr uint64_t SECOND_TAIL = 53;
constexpr uint64_t SECOND_TAIL_HEAD = 106;
constexpr uint64_t SECOND_TAIL_TAIL = 107;

std::expected<uint64_t, JetErr> direct_at(Noun subject, uint64_t axis) {
  const auto noun = jets::util::slot(subject, axis);
  if (!noun) return std::unexpected(noun.error());
  if (!noun->is_direct()) return std::unexpected(BAIL_EXIT);
  return noun->raw();
}

// A value below 2^64: a direct atom or a one-word indirect atom.
std::expected<uint64_t, JetErr> word_at(Noun subject, uint64_t axis) {
  const auto atom = atom_at(subject, axis);
  if (!atom) return std::unexpected(atom.error());
  const auto value = atom->as_u64();
  if (!value) return std::unexpected(BAIL_EXIT);
  return *value;
}

std::expected<uint64_t, JetErr> bloq_at(Noun subject, uint64_t axis) {
  const auto noun = jets::util::slot(subject, axis);
  if (!noun) return std::unexpected(noun.error());
  return util::decode_bloq(*noun);
}

std::expected<util::Bite, JetErr> bite_at(Noun subject, uint64_t axis) {
  const auto noun = jets::util::slot(subject, axis);
  if (!noun) return std::unexpected(noun.error());
  return util::decode_bite(*noun);
}

struct BiteSample {
  util::Bite bite;
  Atom atom;
};

// [bite atom], the sample of end, lsh, rip and rsh.
std::expected<BiteSample, JetErr> bite_sample(Noun subject) {
  const auto bite = bite_at(subject, HEAD);
  if (!bite) return std::unexpected(bite.error());
  const auto atom = atom_at(subject, TAIL);
  if (!atom) return std::unexpected(atom.error());
  return BiteSample{*bite, *atom};
}

JetResult bitwise_jet(interpreter::Context& context, Noun subject, bitwise::Op op) {
  const auto pair = jets::util::atom_pair(subject);
  if (!pair) return std::unexpected(pair.error());
  return bitwise::combine(context.stack, op, pair->head, pair->tail);
}

// [bloq list], the sample of can and rap.
template <auto Build>
JetResult bloq_list_jet(interpreter::Context& context, Noun subject) {
  const auto bloq = bloq_at(subject, HEAD);
  if (!bloq) return std::unexpected(bloq.error());
  const auto list = jets::util::slot(subject, TAIL);
  if (!list) return std::unexpected(list.error());
  return Build(context.stack, *bloq, *list);
}

}  // namespace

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
  const auto a = direct_at(subject, SAMPLE);
  if (!a) return std::unexpected(a.error());
  // An exponent past the free space is refused rather than exhausting the stack.
  if (*a > 62 && !jets::util::has_room(context.stack, *a / 64 + 3)) {
    return std::unexpected(BAIL_FAIL);
  }
  return util::bex(context.stack, *a);
}

JetResult jet_can(interpreter::Context& context, Noun subject) {
  return bloq_list_jet<util::can>(context, subject);
}

JetResult jet_rap(interpreter::Context& context, Noun subject) {
  return bloq_list_jet<util::rap>(context, subject);
}

JetResult jet_cat(interpreter::Context& context, Noun subject) {
  const auto bloq = bloq_at(subject, HEAD);
  if (!bloq) return std::unexpected(bloq.error());
  const auto low = atom_at(subject, SECOND);
  if (!low) return std::unexpected(low.error());
  const auto high = atom_at(subject, THIRD);
  if (!high) return std::unexpected(high.error());
  const uint64_t low_blocks = util::met(*bloq, *low);
  const uint64_t high_blocks = util::met(*bloq, *high);
  if (const auto fits = check_result_blocks(*bloq, low_blocks + high_blocks); !fits) {
    return std::unexpected(fits.error());
  }
  return layout::assemble(context.stack, *bloq, [&](auto visit) -> Step {
    const Step done = visit(Piece{0, 0, low_blocks, *low});
    if (!done) return done;
    return visit(Piece{low_blocks, 0, high_blocks, *high});
  });
}

JetResult jet_cut(interpreter::Context& context, Noun subject) {
  const auto bloq = bloq_at(subject, HEAD);
  if (!bloq) return std::unexpected(bloq.error());
  const auto from = direct_at(subject, SECOND_HEAD);
  if (!from) return std::unexpected(from.error());
  const auto length = direct_at(subject, SECOND_TAIL);
  if (!length) return std::unexpected(length.error());
  const auto atom = atom_at(subject, THIRD);
  if (!atom) return std::unexpected(atom.error());
  if (*length == 0) return D(0);
  if (const auto fits = check_result_blocks(*bloq, *length); !fits) {
    return std::unexpected(fits.error());
  }
  // The copy's own limits hold even where nothing is left to copy.
  const auto from_bits = block_bits(*from, *bloq);
  if (!from_bits || *from_bits + (*length << *bloq) > jets::util::MAX_BITS) {
    return std::unexpected(BAIL_FAIL);
  }
  return layout::assemble_one(context.stack, *bloq, Piece{0, *from, *length, *atom});
}

JetResult jet_end(interpreter::Context& context, Noun subject) {
  const auto sample = bite_sample(subject);
  if (!sample) return std::unexpected(sample.error());
  const auto [bite, atom] = *sample;
  if (bite.step == 0) return D(0);
  if (bite.step >= util::met(bite.bloq, atom)) return atom;
  if (const auto fits = check_result_blocks(bite.bloq, bite.step); !fits) {
    return std::unexpected(fits.error());
  }
  return layout::assemble_one(context.stack, bite.bloq, Piece{0, 0, bite.step, atom});
}

JetResult jet_lsh(interpreter::Context& context, Noun subject) {
  const auto sample = bite_sample(subject);
  if (!sample) return std::unexpected(sample.error());
  return util::lsh(context.stack, sample->bite.bloq, sample->bite.step, sample->atom);
}

JetResult jet_rsh(interpreter::Context& context, Noun subject) {
  const auto sample = bite_sample(subject);
  if (!sample) return std::unexpected(sample.error());
  const auto [bite, atom] = *sample;
  const uint64_t blocks = util::met(bite.bloq, atom);
  if (bite.step >= blocks) return D(0);
  if (!block_bits(bite.step, bite.bloq)) return std::unexpected(BAIL_FAIL);
  return layout::assemble_one(context.stack, bite.bloq,
                              Piece{0, bite.step, blocks - bite.step, atom});
}

JetResult jet_rip(interpreter::Context& context, Noun subject) {
  const auto sample = bite_sample(subject);
  if (!sample) return std::unexpected(sample.error());
  return util::rip(context.stack, sample->bite.bloq, sample->bite.step, sample->atom);
}

JetResult jet_met(interpreter::Context&, Noun subject) {
  const auto bloq = bloq_at(subject, HEAD);
  if (!bloq) return std::unexpected(bloq.error());
  const auto atom = atom_at(subject, TAIL);
  if (!atom) return std::unexpected(atom.error());
  return D(util::met(*bloq, *atom));
}

JetResult jet_rep(interpreter::Context& context, Noun subject) {
  const auto bite = jets::util::slot(subject, HEAD);
  if (!bite) return std::unexpected(bite.error());
  const auto list = jets::util::slot(subject, TAIL);
  if (!list) return std::unexpected(list.error());
  return rep(context.stack, *bite, *list);
}

JetResult jet_rev(interpreter::Context& context, Noun subject) {
  const auto bloq = direct_at(subject, HEAD);
  if (!bloq) return std::unexpected(bloq.error());
  if (*bloq > 63) return std::unexpected(BAIL_EXIT);
  const auto count = direct_at(subject, SECOND);
  if (!count) return std::unexpected(count.error());
  const auto atom = atom_at(subject, THIRD);
  if (!atom) return std::unexpected(atom.error());
  return rev::reverse_blocks(context.stack, *bloq, *count, *atom);
}

JetResult jet_sew(interpreter::Context& context, Noun subject) {
  const auto bloq = bloq_at(subject, HEAD);
  if (!bloq) return std::unexpected(bloq.error());
  const auto offset = word_at(subject, SECOND_HEAD);
  if (!offset) return std::unexpected(offset.error());
  const auto count = word_at(subject, SECOND_TAIL_HEAD);
  if (!count) return std::unexpected(count.error());
  const auto donor = atom_at(subject, SECOND_TAIL_TAIL);
  if (!donor) return std::unexpected(donor.error());
  const auto target = atom_at(subject, THIRD);
  if (!target) return std::unexpected(target.error());
  if (*count == 0) return *target;
  uint64_t end = 0;
  if (__builtin_add_overflow(*offset, *count, &end)) return std::unexpected(BAIL_FAIL);
  const uint64_t blocks = std::max(end, util::met(*bloq, *target));
  if (const auto fits = check_result_blocks(*bloq, blocks); !fits) {
    return std::unexpected(fits.error());
  }
  return layout::assemble(context.stack, *bloq, [&](auto visit) -> Step {
    Step done = visit(Piece{0, 0, *offset, *target});
    if (done) done = visit(Piece{*offset, 0, *count, *donor});
    if (done) done = visit(Piece{end, end, blocks - end, *target});
    return done;
  });
}

JetResult jet_xeb(interpreter::Context&, Noun subject) {
  const auto atom = atom_at(subject, SAMPLE);
  if (!atom) return std::unexpected(atom.error());
  return D(util::bit_length(*atom));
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
