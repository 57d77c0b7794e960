#include "prover_jets/jets/memory_table_jets_v2.h"

#include <limits>
#include <vector>

#include "prover_jets/jets/kinds.h"
#include "prover_jets/jets/table_utils.h"
#include "vm/context.h"
#include "vm/jets/util.h"

namespace prover_jets::jets::memory_table_jets_v2 {
namespace {

using form::poly::badd;
using form::poly::Belt;
using form::poly::bmul;
using form::poly::fadd;
using form::poly::finv;
using form::poly::fmul;
using form::poly::fsub;
using table_utils::get_row;
using table_utils::grab_pelt;
using table_utils::write_pelt;
using vm::jets::BAIL_EXIT;
using vm::jets::JetErr;
using vm::jets::util::read;

constexpr std::string_view TARGET = "prover_jets::jets::memory_table_jets_v2";
constexpr uint32_t EXT_WIDTH = 30;
constexpr uint32_t MEGA_WIDTH = 24;
// Subject axes of the sample [table chals roots]: the table's mary, the
// challenges, and the roots' axis 15, the cell of the two roots.
constexpr uint64_t MARY_AXIS = 25;
constexpr uint64_t CHALS_AXIS = 26;
constexpr uint64_t ROOTS_AXIS = 223;

constexpr uint32_t NO_ROW = std::numeric_limits<uint32_t>::max();

// A cell met by the walk, with the rows of its head and tail when they are
// cells (NO_ROW for an atom).
struct Walked {
  vm::noun::Cell cell;
  uint32_t head = NO_ROW;
  uint32_t tail = NO_ROW;
};

// The cells below the roots, breadth-first, each occurrence of a shared cell
// apart. Counting as it goes, it stops with BAIL_EXIT once the cells exceed
// `limit`, before a heavily shared noun can multiply them.
std::expected<std::vector<Walked>, JetErr> walk_cells(Noun first, Noun second, uint32_t limit) {
  std::vector<Walked> cells;
  const auto enqueue = [&](Noun noun) -> std::expected<uint32_t, JetErr> {
    if (!noun.is_cell()) return NO_ROW;
    if (cells.size() == limit) return std::unexpected(BAIL_EXIT);
    cells.push_back({noun.as_cell_unchecked()});
    return static_cast<uint32_t>(cells.size() - 1);
  };
  for (const Noun root : {first, second}) {
    if (const auto row = enqueue(root); !row) return std::unexpected(row.error());
  }
  for (size_t k = 0; k < cells.size(); ++k) {
    const auto head = enqueue(cells[k].cell.head());
    if (!head) return std::unexpected(head.error());
    const auto tail = enqueue(cells[k].cell.tail());
    if (!tail) return std::unexpected(tail.error());
    cells[k].head = *head;
    cells[k].tail = *tail;
  }
  return cells;
}

// The cell rule: leaves and Dyck words of the head shifted past the tail's.
TreeTriple cell_triple(const TreeTriple& h, const TreeTriple& t, const Felt& alf_inv) {
  const Felt shift = fmul(fmul(t.n, t.n), alf_inv);
  return {fmul(h.n, t.n), fadd(fmul(h.leaf, t.n), t.leaf),
          fadd(fadd(fmul(shift, h.dyck), fmul(shift, alf_inv)), t.dyck)};
}

// The records of the walked cells, each from its children's, bottom-up.
std::expected<std::vector<MemoryRowRecord>, JetErr> build_memory_rows(
    std::span<const Walked> cells, const Felt& alf) {
  const Felt alf_inv = finv(alf);
  std::vector<MemoryRowRecord> records(cells.size());
  const auto child = [&](Noun noun, uint32_t row) -> std::expected<TreeTriple, JetErr> {
    if (row != NO_ROW) return records[row].cell;
    const auto word = vm::jets::util::as::Word::from(noun);
    if (!word) return std::unexpected(word.error());
    return TreeTriple{alf, Felt(*word, 0, 0), Felt::zero()};
  };
  for (size_t k = cells.size(); k-- > 0;) {
    const auto head = child(cells[k].cell.head(), cells[k].head);
    if (!head) return std::unexpected(head.error());
    const auto tail = child(cells[k].cell.tail(), cells[k].tail);
    if (!tail) return std::unexpected(tail.error());
    records[k] = {cell_triple(*head, *tail, alf_inv), *head, *tail};
  }
  return records;
}

Felt scale(Belt m, const Felt& x) { return {bmul(m, x[0]), bmul(m, x[1]), bmul(m, x[2])}; }

// acc + m·(x - y)^-1, zero added for x = y.
Felt mega_row_term(const Felt& x, const Felt& acc, const Felt& y, Belt m) {
  return fadd(acc, scale(m, finv(fsub(x, y))));
}

// The columns of one input row of the full table that the mega-extension reads.
struct MemoryRow {
  Belt axis;
  bool head_queued;
  bool tail_queued;
  Belt cons_count;
  Belt cell_count;
  Belt head_count;
  Belt tail_count;
  TreeTriple cell;
  TreeTriple head;
  TreeTriple tail;
};
constexpr size_t MEGA_READ_WIDTH = 41;

MemoryRow read_row(std::span<const uint64_t> row) {
  // The row's triples are n, dyck, leaf from column 14 on.
  const auto triple = [&](size_t col) {
    return TreeTriple{grab_pelt(row, col), grab_pelt(row, col + 6), grab_pelt(row, col + 3)};
  };
  return {Belt(row[1]), row[6] != 0,     row[7] != 0,     Belt(row[10]), Belt(row[11]),
          Belt(row[12]), Belt(row[13]), triple(14), triple(23), triple(32)};
}

// The state carried from row to row; a row of the output is this state with
// the queue's inverse and the two products derived from it.
struct MegaState {
  Felt head_power;
  Felt tail_power;
  Felt queue_sum;
  Felt cons_sum;
  Felt axis_sum;
};

void write_mega_row(hand::handle::MaryHandle& out, uint32_t i, const MegaState& s,
                    const table_utils::MegaExtChals& ch) {
  const Felt queue_inverse = finv(s.queue_sum);
  const Felt ms[4] = {s.head_power, s.tail_power, s.queue_sum, queue_inverse};
  Felt f0;
  Felt f1;
  for (size_t k = 0; k < 4; ++k) {
    f0 = fadd(f0, fmul(ch[14 + k], ms[k]));
    f1 = fadd(f1, fmul(ch[18 + k], ms[k]));
  }
  const Felt mix[4] = {f0, f1, fadd(f0, f1), queue_inverse};
  const Felt row[8] = {s.head_power, s.tail_power, s.queue_sum, queue_inverse,
                       fmul(s.queue_sum, queue_inverse), s.cons_sum, s.axis_sum,
                       table_utils::fmul_all(mix)};
  for (size_t k = 0; k < 8; ++k) write_pelt(out, row[k], i, 3 * k);
}

}  // namespace

Felt compress_tree_data(const TreeTriple& t, const Felt& a, const Felt& b, const Felt& c) {
  return fadd(fadd(fmul(t.n, a), fmul(t.dyck, b)), fmul(t.leaf, c));
}

Noun memory_header(vm::mem::NockStack& stack) {
  return table_utils::table_header(stack, "memory", 14, EXT_WIDTH, MEGA_WIDTH);
}

void extend_memory_rows(std::span<const MemoryRowRecord> records, hand::handle::MaryHandle& out) {
  const Felt one = Felt::one();
  for (uint64_t i = 0; i < records.size(); ++i) {
    const MemoryRowRecord& r = records[i];
    const Felt row[10] = {r.cell.n,  r.cell.dyck, r.cell.leaf, r.head.n, r.head.dyck,
                          r.head.leaf, r.tail.n,  r.tail.dyck, r.tail.leaf,
                          finv(fmul(fmul(fsub(r.cell.n, one), fsub(r.head.n, one)),
                                    fsub(r.tail.n, one)))};
    for (size_t k = 0; k < 10; ++k) write_pelt(out, row[k], i, 3 * k);
  }
}

JetResult memory_v2_extend_jet(Context& context, Noun subject) {
  const auto sample = read<table_utils::as::ExtChals, as::Noun, as::Cell>(
      subject, {CHALS_AXIS, MARY_AXIS, ROOTS_AXIS});
  if (!sample) return std::unexpected(sample.error());
  const auto& [chals, mary_noun, roots] = *sample;
  const auto mary = table_utils::table_mary(mary_noun, TARGET);
  if (!mary) return std::unexpected(mary.error());

  auto out = table_utils::new_table(context.stack, EXT_WIDTH, mary->len);
  if (!out) return std::unexpected(out.error());
  const auto cells = walk_cells(roots.head(), roots.tail(), mary->len);
  if (!cells) return std::unexpected(cells.error());
  const auto records = build_memory_rows(*cells, chals[table_utils::ALF]);
  if (!records) return std::unexpected(records.error());
  extend_memory_rows(*records, *out);
  // A fill row's n are all zero: its inverse is that of (-1)^3.
  for (uint32_t i = static_cast<uint32_t>(records->size()); i < mary->len; ++i) {
    write_pelt(*out, Felt(form::poly::P - 1, 0, 0), i, 27);
  }
  return table_utils::finish_table(context.stack, memory_header(context.stack), *out);
}

JetResult memory_v2_mega_extend_jet(Context& context, Noun subject) {
  const auto sample = read<table_utils::as::MegaExtChals, as::Noun, as::Cell>(
      subject, {CHALS_AXIS, MARY_AXIS, ROOTS_AXIS});
  if (!sample) return std::unexpected(sample.error());
  const auto& [ch, mary_noun, roots] = *sample;
  const auto mary = table_utils::table_mary(mary_noun, TARGET);
  if (!mary) return std::unexpected(mary.error());
  if (mary->len < 2 || mary->step < MEGA_READ_WIDTH) return std::unexpected(BAIL_EXIT);
  const Noun first_root = roots.head();
  const auto root = form::math::gen_trace::build_tree_data(first_root, ch[table_utils::ALF]);
  if (!root) return std::unexpected(root.error());
  auto out = table_utils::new_table(context.stack, MEGA_WIDTH, mary->len);
  if (!out) return std::unexpected(out.error());

  const Felt& z = ch[23];
  const Felt k0 = compress_tree_data(root->triple(), ch[0], ch[1], ch[2]);
  const auto node = [&](const TreeTriple& t) { return compress_tree_data(t, ch[14], ch[15], ch[16]); };
  const auto entry = [&](const Felt& k, Belt axis) { return fadd(k, scale(axis, ch[17])); };
  const auto row_entry = [&](uint32_t i) {
    const MemoryRow r = read_row(get_row(*mary, i));
    return entry(node(r.cell), r.axis);
  };

  // The roots take the first queue positions: the first root's row, and the
  // second root's row when the first root is a cell.
  MegaState s{z, z, fmul(z, row_entry(0)), Felt::zero(), Felt::zero()};
  if (first_root.is_cell()) {
    s.tail_power = fmul(z, z);
    s.queue_sum = fadd(s.queue_sum, fmul(s.tail_power, row_entry(1)));
  }
  for (uint32_t i = 0; i < mary->len; ++i) {
    const MemoryRow r = read_row(get_row(*mary, i));
    write_mega_row(*out, i, s, ch);
    const Belt head_axis = badd(r.axis, r.axis);
    const Belt tail_axis = r.axis.value == 0 ? Belt(0) : badd(head_axis, Belt(1));
    const Felt cell_entry = entry(node(r.cell), r.axis);
    const Felt head_entry = entry(node(r.head), head_axis);
    const Felt tail_entry = entry(node(r.tail), tail_axis);

    Felt cons = compress_tree_data(r.cell, ch[14], ch[15], ch[16]);
    cons = fadd(cons, compress_tree_data(r.head, ch[17], ch[18], ch[19]));
    cons = fadd(cons, compress_tree_data(r.tail, ch[20], ch[21], ch[22]));
    s.cons_sum = mega_row_term(ch[25], s.cons_sum, cons, r.cons_count);

    s.axis_sum = mega_row_term(ch[24], s.axis_sum, fadd(k0, cell_entry), r.cell_count);
    if (!r.head_queued) s.axis_sum = mega_row_term(ch[24], s.axis_sum, fadd(k0, head_entry), r.head_count);
    if (!r.tail_queued) s.axis_sum = mega_row_term(ch[24], s.axis_sum, fadd(k0, tail_entry), r.tail_count);

    s.queue_sum = fsub(s.queue_sum, fmul(s.head_power, cell_entry));
    if (r.head_queued) {
      s.tail_power = fmul(s.tail_power, z);
      s.queue_sum = fadd(s.queue_sum, fmul(s.tail_power, head_entry));
    }
    if (r.tail_queued) {
      s.tail_power = fmul(s.tail_power, z);
      s.queue_sum = fadd(s.queue_sum, fmul(s.tail_power, tail_entry));
    }
    s.head_power = fmul(s.head_power, z);
  }
  return table_utils::finish_table(context.stack, memory_header(context.stack), *out);
}

}  // namespace prover_jets::jets::memory_table_jets_v2
