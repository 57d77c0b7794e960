#include "prover_jets/jets/compute_table_jets_v2.h"

#include <span>
#include <unordered_map>
#include <vector>

#include "prover_jets/form/math/gen_trace.h"
#include "prover_jets/jets/memory_table_jets_v2.h"
#include "prover_jets/jets/kinds.h"
#include "prover_jets/jets/table_utils.h"
#include "vm/context.h"
#include "vm/jets/util.h"

namespace prover_jets::jets::compute_table_jets_v2 {
namespace {

using form::math::gen_trace::TreeData;
using form::math::gen_trace::TreeTriple;
using form::poly::fadd;
using form::poly::finv;
using form::poly::fmul;
using form::poly::fsub;
using memory_table_jets_v2::compress_tree_data;
using table_utils::get_row;
using table_utils::grab_pelt;
using table_utils::MegaExtChals;
using table_utils::write_pelt;
using vm::jets::BAIL_EXIT;
using vm::jets::JetErr;
using vm::jets::util::read;

constexpr std::string_view TARGET = "prover_jets::jets::compute_table_jets_v2";
constexpr uint32_t BASE_WIDTH = 11;
constexpr uint32_t EXT_WIDTH = 165;
constexpr uint32_t MEGA_WIDTH = 18;
// Subject axes of the sample [table chals [queue *]].
constexpr uint64_t MARY_AXIS = 25;
constexpr uint64_t CHALS_AXIS = 26;
constexpr uint64_t QUEUE_AXIS = 54;

// ---- Extension ----

// The slots of one reduction group's row.
enum Slot : size_t {
  SUBJECT, FORMULA, PRODUCT,
  SUB1_SUBJECT, SUB1_FORMULA, SUB1_PRODUCT,
  SUB2_SUBJECT, SUB2_FORMULA, SUB2_PRODUCT,
  SUB3_SUBJECT, SUB3_FORMULA, SUB3_PRODUCT,
  F_HEAD, F_TAIL, F_TAIL_HEAD, F_TAIL_TAIL, F_TAIL_TAIL_HEAD, F_TAIL_TAIL_TAIL,
  SLOTS
};

// What a formula head makes of its group: a cell head counts as 9.
struct Opcode {
  uint64_t op;
  // Entries of the group, and the formula parts below its tail it names.
  size_t entries;
  size_t tail_depth;
};

std::expected<Opcode, JetErr> classify(Noun head) {
  if (head.is_cell()) return Opcode{9, 5, 0};
  const auto op = vm::jets::util::as::Word::from(head);
  if (!op) return std::unexpected(op.error());
  constexpr size_t ENTRIES[] = {3, 3, 5, 4, 4, 5, 6, 4, 5, 5};
  constexpr size_t DEPTH[] = {0, 0, 1, 0, 0, 1, 2, 1, 1, 0};
  if (*op > 9) return vm::jets::util::exit_with(TARGET, "invalid opcode");
  return Opcode{*op, ENTRIES[*op], DEPTH[*op]};
}

// The row of the group starting at queue entry i: every slot's triple, and
// the inverse of n(formula head)·n(b)·n(c).
struct ComputeRowState {
  std::array<TreeTriple, SLOTS> slots{};
  Felt inverse;
};

class GroupReader {
 public:
  GroupReader(std::span<const TreeData> queue, const Felt& alf,
              form::math::gen_trace::TreeWalker& walker)
      : queue_(queue), alf_(alf), walker_(walker) {}

  // Fills `s` from the group at entry i; its entry count, or BAIL_EXIT.
  std::expected<size_t, JetErr> read(size_t i, ComputeRowState& s) {
    if (queue_.size() - i < 3) return std::unexpected(BAIL_EXIT);
    s = {};
    for (size_t k = 0; k < 3; ++k) s.slots[SUBJECT + k] = queue_[i + k].triple();
    const Noun formula = queue_[i + 1].noun;
    if (const auto split = split_part(formula, 0, s); !split) return std::unexpected(split.error());
    const auto op = classify(formula.as_cell_unchecked().head());
    if (!op) return std::unexpected(op.error());
    if (queue_.size() - i < op->entries) return std::unexpected(BAIL_EXIT);
    // Below the formula's tail: [b c], and for opcode 6 the branches of c.
    Noun part = formula.as_cell_unchecked().tail();
    for (size_t level = 1; level <= op->tail_depth; ++level) {
      if (const auto split = split_part(part, level, s); !split) return std::unexpected(split.error());
      part = part.as_cell_unchecked().tail();
    }
    place_sub_evaluations(op->op, i, s);
    s.inverse = finv(fmul(fmul(s.slots[F_HEAD].n, s.slots[F_TAIL_HEAD].n), s.slots[F_TAIL_TAIL].n));
    return op->entries;
  }

 private:
  // The tree data of a formula part's head and tail into the slots of its
  // level (0 the formula itself); BAIL_EXIT for an atom.
  std::expected<void, JetErr> split_part(Noun part, size_t level, ComputeRowState& s) {
    if (!part.is_cell()) return std::unexpected(BAIL_EXIT);
    const vm::noun::Cell cell = part.as_cell_unchecked();
    const auto head = walker_.walk(cell.head(), alf_);
    if (!head) return std::unexpected(head.error());
    const auto tail = walker_.walk(cell.tail(), alf_);
    if (!tail) return std::unexpected(tail.error());
    s.slots[F_HEAD + 2 * level] = head->triple();
    s.slots[F_TAIL + 2 * level] = tail->triple();
    return {};
  }

  // The sub-evaluations [subject formula product] the reduction consists of,
  // from the entries after the product (q3, q4, q5) and the formula's parts.
  void place_sub_evaluations(uint64_t op, size_t i, ComputeRowState& s) const {
    const auto q = [&](size_t k) { return queue_[i + k].triple(); };
    auto& slot = s.slots;
    const TreeTriple a = slot[SUBJECT];
    const TreeTriple b = slot[F_TAIL_HEAD];
    const TreeTriple c = slot[F_TAIL_TAIL];
    const TreeTriple product = slot[PRODUCT];
    const auto sub = [&](size_t first, const TreeTriple& x, const TreeTriple& y,
                         const TreeTriple& z) {
      slot[first] = x;
      slot[first + 1] = y;
      slot[first + 2] = z;
    };
    switch (op) {
      case 0:
      case 1:
        break;
      case 2:
        sub(SUB1_SUBJECT, a, b, q(3));
        sub(SUB2_SUBJECT, a, c, q(4));
        sub(SUB3_SUBJECT, q(3), q(4), product);
        break;
      case 3:
      case 4:
        sub(SUB1_SUBJECT, a, slot[F_TAIL], q(3));
        break;
      case 5:
        sub(SUB1_SUBJECT, a, b, q(3));
        sub(SUB2_SUBJECT, a, c, q(4));
        break;
      case 6:
        sub(SUB1_SUBJECT, a, q(3), q(4));
        sub(SUB2_SUBJECT, a, b, q(5));
        break;
      case 7:
        sub(SUB1_SUBJECT, q(3), c, product);
        sub(SUB2_SUBJECT, a, b, q(3));
        break;
      case 8:
        sub(SUB1_SUBJECT, q(3), c, product);
        sub(SUB2_SUBJECT, a, b, q(4));
        break;
      default:
        sub(SUB1_SUBJECT, a, slot[F_HEAD], q(3));
        sub(SUB2_SUBJECT, a, slot[F_TAIL], q(4));
        break;
    }
  }

  std::span<const TreeData> queue_;
  Felt alf_;
  form::math::gen_trace::TreeWalker& walker_;
};

// The tree data of every queue entry. A trace names the same noun (the same
// word) again and again, a subject above all: each is walked once.
std::expected<std::vector<TreeData>, JetErr> build_queue_tree_data(
    Noun queue, const Felt& alf, form::math::gen_trace::TreeWalker& walker) {
  size_t count = 0;
  for (Noun rest = queue; rest.is_cell(); rest = rest.as_cell_unchecked().tail()) ++count;
  std::vector<TreeData> entries;
  entries.reserve(count);
  std::unordered_map<uint64_t, size_t> walked;
  for (; queue.is_cell(); queue = queue.as_cell_unchecked().tail()) {
    const Noun entry = queue.as_cell_unchecked().head();
    if (entry.is_allocated()) {
      const auto [seen, fresh] = walked.try_emplace(entry.raw(), entries.size());
      if (!fresh) {
        entries.push_back(entries[seen->second]);
        continue;
      }
    }
    const auto td = walker.walk(entry, alf);
    if (!td) return std::unexpected(td.error());
    entries.push_back(*td);
  }
  return entries;
}

void write_ext_row(hand::handle::MaryHandle& out, uint32_t row, const ComputeRowState& s) {
  for (size_t j = 0; j < SLOTS; ++j) {
    write_pelt(out, s.slots[j].n, row, 9 * j);
    write_pelt(out, s.slots[j].leaf, row, 9 * j + 3);
    write_pelt(out, s.slots[j].dyck, row, 9 * j + 6);
  }
  write_pelt(out, s.inverse, row, 9 * SLOTS);
}

// ---- Mega-extension ----

// The triple of the Felts at columns c, c + 3 and c + 6 (n, leaf, dyck).
TreeTriple triple_at(std::span<const uint64_t> row, size_t c) {
  return {grab_pelt(row, c), grab_pelt(row, c + 3), grab_pelt(row, c + 6)};
}

// The triple compressed with challenges k, k + 1 and k + 2.
Felt cmp(const MegaExtChals& ch, size_t k, const TreeTriple& t) {
  return compress_tree_data(t, ch[k], ch[k + 1], ch[k + 2]);
}

Felt compress_tree_triples(const MegaExtChals& ch, const TreeTriple& x, const TreeTriple& y,
                           const TreeTriple& z) {
  return fadd(fadd(fmul(cmp(ch, 14, x), ch[17]), fmul(cmp(ch, 14, y), ch[18])),
              fmul(cmp(ch, 14, z), ch[19]));
}

Felt mega_tree_term(const MegaExtChals& ch, const Felt& acc, const TreeTriple& u,
                    const TreeTriple& v, const TreeTriple& w) {
  const Felt s = fadd(fadd(cmp(ch, 14, u), cmp(ch, 17, v)), cmp(ch, 20, w));
  return fadd(acc, finv(fsub(ch[25], s)));
}

Felt mega_row_update(const MegaExtChals& ch, const Felt& acc, const TreeTriple& u,
                     const TreeTriple& v, const TreeTriple& w) {
  const Felt s = fadd(fadd(cmp(ch, 0, u), fmul(v.leaf, ch[17])), cmp(ch, 14, w));
  return fadd(acc, finv(fsub(ch[24], s)));
}

bool is_padding(std::span<const uint64_t> row) { return row[0] == 1; }

// The row's own term, by its kind; s is the read power. BAIL_EXIT for a row
// without an opcode flag or too short for the Felts its term reads.
std::expected<Felt, JetErr> mega_row_term(const Felt& s, std::span<const uint64_t> row,
                                          const MegaExtChals& ch) {
  if (is_padding(row)) return finv(fsub(ch[23], s));
  const auto op = table_utils::one_hot_index(row);
  if (!op) return std::unexpected(op.error());
  constexpr size_t WIDTH[] = {134, 0, 0, 59, 0, 92, 0, 0, 86, 86};
  if (row.size() < WIDTH[*op]) return std::unexpected(BAIL_EXIT);
  const auto f = [&](size_t c) { return grab_pelt(row, c); };
  switch (*op) {
    case 0:
      return finv(fsub(f(131), Felt::one()));
    case 3:
      return finv(fsub(ch[13], f(56)));
    case 5: {
      Felt sum = fmul(ch[0], fsub(f(56), f(83)));
      sum = fadd(sum, fmul(ch[1], fsub(f(62), f(89))));
      sum = fadd(sum, fmul(ch[2], fsub(f(59), f(86))));
      return finv(fsub(fadd(sum, Felt::one()), f(32)));
    }
    case 8:
      return finv(fmul(f(11), f(83)));
    case 9:
      return finv(fmul(f(56), f(83)));
    default:
      return Felt::one();
  }
}

// Groups a row of each opcode pushes onto the queue.
constexpr uint64_t PUSHES[] = {0, 0, 3, 1, 1, 2, 2, 2, 2, 2};
// Width a processed row needs for its tree terms.
constexpr size_t TREE_WIDTH[] = {137, 137, 155, 137, 137, 155, 173, 155, 155, 137};
// Width of row 0 for its first group.
constexpr size_t GROUP_WIDTH = 38;

// Group g of a row, from the triples at 11 + 27g, 20 + 27g and 29 + 27g.
Felt group(std::span<const uint64_t> row, const MegaExtChals& ch, size_t g) {
  const size_t c = 11 + 27 * g;
  return compress_tree_triples(ch, triple_at(row, c), triple_at(row, c + 9),
                               triple_at(row, c + 18));
}

// The four groups of a processed row.
std::array<Felt, 4> groups(std::span<const uint64_t> row, const MegaExtChals& ch) {
  return {group(row, ch, 0), group(row, ch, 1), group(row, ch, 2), group(row, ch, 3)};
}

// The tree terms and opcode-0 term of a processed row, added to the state.
void add_row_terms(ComputeMegaRow& s, std::span<const uint64_t> row, uint64_t op,
                   const MegaExtChals& ch) {
  const auto t = [&](size_t c) { return triple_at(row, c); };
  s.tree_inverse_sum = mega_tree_term(ch, s.tree_inverse_sum, t(20), t(119), t(128));
  if (op == 2 || (op >= 5 && op <= 8)) {
    s.tree_inverse_sum = mega_tree_term(ch, s.tree_inverse_sum, t(128), t(137), t(146));
  }
  if (op == 6) s.tree_inverse_sum = mega_tree_term(ch, s.tree_inverse_sum, t(146), t(155), t(164));
  if (op == 0) s.op0_inverse_sum = mega_row_update(ch, s.op0_inverse_sum, t(11), t(128), t(29));
}

}  // namespace

Noun compute_header(vm::mem::NockStack& stack) {
  return table_utils::table_header(stack, "compute", BASE_WIDTH, EXT_WIDTH, MEGA_WIDTH);
}

void write_mega_row(hand::handle::MaryHandle& out, uint32_t r, const ComputeMegaRow& row) {
  const Felt felts[] = {row.read_power,  row.row_term,         row.write_power,
                        row.queue_sum,   row.tree_inverse_sum, row.op0_inverse_sum};
  for (size_t m = 0; m < 6; ++m) write_pelt(out, felts[m], r, 3 * m);
}

JetResult compute_v2_extend_jet(Context& context, Noun subject) {
  const auto sample = read<table_utils::as::ExtChals, as::Noun, as::Noun>(
      subject, {CHALS_AXIS, MARY_AXIS, QUEUE_AXIS});
  if (!sample) return std::unexpected(sample.error());
  const auto& [chals, mary_noun, queue] = *sample;
  const auto mary = table_utils::table_mary(mary_noun, TARGET);
  if (!mary) return std::unexpected(mary.error());
  auto out = table_utils::new_table(context.stack, EXT_WIDTH, mary->len);
  if (!out) return std::unexpected(out.error());

  const Felt& alf = chals[table_utils::ALF];
  form::math::gen_trace::TreeWalker walker;
  const auto entries = build_queue_tree_data(queue, alf, walker);
  if (!entries) return std::unexpected(entries.error());
  GroupReader reader(*entries, alf, walker);
  ComputeRowState state;
  uint32_t row = 0;
  for (size_t i = 0; i < entries->size(); ++row) {
    if (row == mary->len) return std::unexpected(BAIL_EXIT);
    const auto taken = reader.read(i, state);
    if (!taken) return std::unexpected(taken.error());
    write_ext_row(*out, row, state);
    i += *taken;
  }
  return table_utils::finish_table(context.stack, compute_header(context.stack), *out);
}

JetResult compute_v2_mega_extend_jet(Context& context, Noun subject) {
  const auto sample =
      read<table_utils::as::MegaExtChals, as::Noun>(subject, {CHALS_AXIS, MARY_AXIS});
  if (!sample) return std::unexpected(sample.error());
  const auto& [ch, mary_noun] = *sample;
  const auto mary = table_utils::table_mary(mary_noun, TARGET);
  if (!mary) return std::unexpected(mary.error());
  if (mary->len == 0 || mary->step < GROUP_WIDTH) return std::unexpected(BAIL_EXIT);
  auto out = table_utils::new_table(context.stack, MEGA_WIDTH, mary->len);
  if (!out) return std::unexpected(out.error());

  const Felt z = ch[23];
  const std::array<Felt, 4> z_pow = {Felt::one(), z, fmul(z, z), fmul(fmul(z, z), z)};
  const Felt z_inv = finv(z);
  // Row 0 may be a padding row as narrow as its first group: that group is
  // all the initial queue takes of it.
  ComputeMegaRow s{z, Felt::zero(), z, fmul(z, group(get_row(*mary, 0), ch, 0)), Felt::zero(),
                   Felt::zero()};

  // Rows up to the first padding row move the state; that row, or the last
  // one, is written once more with the state it leaves.
  uint32_t last = mary->len - 1;
  for (uint32_t i = 0; i < mary->len; ++i) {
    const std::span<const uint64_t> row = get_row(*mary, i);
    if (is_padding(row)) {
      last = i;
      break;
    }
    const auto op = table_utils::one_hot_index(row);
    if (!op) return std::unexpected(op.error());
    if (row.size() < TREE_WIDTH[*op]) return std::unexpected(BAIL_EXIT);
    const ComputeMegaRow before = s;
    add_row_terms(s, row, *op, ch);
    const auto term = mega_row_term(before.read_power, row, ch);
    if (!term) return std::unexpected(term.error());
    const std::array<Felt, 4> g = groups(row, ch);
    ComputeMegaRow written = before;
    written.row_term = *term;
    write_mega_row(*out, i, written);

    s.row_term = *term;
    s.queue_sum = fsub(s.queue_sum, fmul(s.read_power, g[0]));
    for (uint64_t j = 1; j <= PUSHES[*op]; ++j) {
      s.queue_sum = fadd(s.queue_sum, fmul(fmul(z_pow[j], s.write_power), g[j]));
    }
    s.write_power = fmul(s.write_power, z_pow[PUSHES[*op]]);
    s.read_power = fmul(s.read_power, z);
  }
  for (uint32_t k = last; k < mary->len; ++k) {
    if (k > last) s.read_power = fmul(s.read_power, z_inv);
    const auto term = mega_row_term(s.read_power, get_row(*mary, k), ch);
    if (!term) return std::unexpected(term.error());
    s.row_term = *term;
    write_mega_row(*out, k, s);
  }
  return table_utils::finish_table(context.stack, compute_header(context.stack), *out);
}

}  // namespace prover_jets::jets::compute_table_jets_v2
