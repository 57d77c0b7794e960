/*
 * Tests the two compute-table jets. compute_v2_extend_jet walks a queue list of groups, where each
 * group is a subject, a formula and a product followed by the further entries its opcode uses. For
 * each group it writes one 165-word row: 18 slots of three Felts (n, leaf, dyck from
 * build_tree_data) plus an inverse at column 162, and it leaves later rows zero.
 * compute_v2_mega_extend_jet reads rows of 176 words, with a padding flag at word 0, opcode flags
 * at word k + 1 and group Felts every 27 columns from 11, and writes six running Felts per row.
 * Both jets give the same header, and malformed queues, tables or challenge lists must exit.
 */
#include "prover_jets/jets/compute_table_jets_v2.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/prover_jets/jets/table_fixture.h"
#include "prover_jets/form/math/gen_trace.h"

namespace prover_jets::jets::compute_table_jets_v2 {
namespace {

using form::math::gen_trace::build_tree_data;
using form::math::gen_trace::TreeData;
using form::poly::fadd;
using form::poly::finv;
using form::poly::fmul;
using form::poly::fpow;
using form::poly::fsub;
using testing::P;
using vm::noun::D;
using vm::noun::Noun;
using vm::testing::EXIT;

// There are 18 slots of 9 words (three Felts each), filling columns 0 to 161, and the inverse Felt
// takes columns 162 to 164, so 162 + 3 = 165.
constexpr uint64_t EXT = 165;
// Slots 0 to 2 hold the subject, formula and product; slots 3 to 11 hold further entries; slots 12
// and 13 hold the formula's head and tail; slots 14 to 17 hold its parts.
constexpr size_t SLOTS = 18;

class ComputeExtendTest : public testing::TableFixture {
 protected:
  // The same alf reaches the jet through ext_chals and also feeds build_tree_data, so expected and
  // actual compressions agree.
  const Felt alf{3, 5, 7};

  JetResult extend(uint64_t len, Noun queue) {
    // The queue goes in as the head of [queue 0], beside a base table of 11 columns and len rows.
    return call(compute_v2_extend_jet, T(zero_table(11, len), ext_chals(alf), T(queue, 0)));
  }

  // Row `row` holds, slot by slot, the tree data of the noun given for it and
  // the empty tree data for none, then the inverse of n12·n14·n15.
  void expect_row(const form::mary::MarySlice& m, uint64_t row,
                  const std::array<std::optional<Noun>, SLOTS>& slots, const char* name) {
    // Value-initialised TreeData stands for an empty slot, so its n also enters the column-162
    // inverse whenever slot 14 or 15 is absent.
    std::array<TreeData, SLOTS> tds{};
    for (size_t j = 0; j < SLOTS; ++j) {
      if (slots[j]) tds[j] = *build_tree_data(*slots[j], alf);
      EXPECT_EQ(felt_at(m, row, 9 * j), tds[j].n) << name << " slot " << j;
      EXPECT_EQ(felt_at(m, row, 9 * j + 3), tds[j].leaf) << name << " slot " << j;
      EXPECT_EQ(felt_at(m, row, 9 * j + 6), tds[j].dyck) << name << " slot " << j;
    }
    EXPECT_EQ(felt_at(m, row, 162), finv(fmul(fmul(tds[12].n, tds[14].n), tds[15].n))) << name;
  }
};

TEST_F(ComputeExtendTest, OneRowPerOpcodeGroup) {
  const Noun a = T(10, 11);
  const Noun p = D(12);
  const Noun q3 = D(13);
  const Noun q4 = T(14, 15);
  const Noun q5 = D(16);
  const Noun b = T(0, 2);
  const Noun c = T(1, 5);
  const Noun yes = T(1, 7);
  const Noun no = T(1, 8);
  // The underscore marks an empty slot in the tables below.
  const std::nullopt_t _ = std::nullopt;
  struct Case {
    const char* name;
    Noun formula;
    std::vector<Noun> further;
    // Slots 3 to 11 and 14 to 17.
    std::array<std::optional<Noun>, 9> subs;
    // Slots 14 to 17 hold the test, the branch pair and each branch for opcode 6, and the two
    // subformulas for opcodes 2, 5, 7 and 8.
    std::array<std::optional<Noun>, 4> parts;
  };
  const Case cases[] = {
      {"0", T(0, 1), {}, {_, _, _, _, _, _, _, _, _}, {_, _, _, _}},
      {"1", T(1, 5), {}, {_, _, _, _, _, _, _, _, _}, {_, _, _, _}},
      {"2", T(2, b, c), {q3, q4}, {a, b, q3, a, c, q4, q3, q4, p}, {b, c, _, _}},
      {"3", T(3, b), {q3}, {a, b, q3, _, _, _, _, _, _}, {_, _, _, _}},
      {"4", T(4, b), {q3}, {a, b, q3, _, _, _, _, _, _}, {_, _, _, _}},
      {"5", T(5, b, c), {q3, q4}, {a, b, q3, a, c, q4, _, _, _}, {b, c, _, _}},
      {"6", T(6, b, yes, no), {q3, q4, q5}, {a, q3, q4, a, b, q5, _, _, _},
       {b, T(yes, no), yes, no}},
      {"7", T(7, b, c), {q3}, {q3, c, p, a, b, q3, _, _, _}, {b, c, _, _}},
      {"8", T(8, b, c), {q3, q4}, {q3, c, p, a, b, q4, _, _, _}, {b, c, _, _}},
      {"9", T(9, 2, b), {q3, q4}, {a, D(9), q3, a, T(2, b), q4, _, _, _}, {_, _, _, _}},
      {"cell head", T(b, c), {q3, q4}, {a, b, q3, a, c, q4, _, _, _}, {_, _, _, _}},
  };
  const Noun next = T(0, 1);
  for (const Case& c : cases) {
    std::vector<Noun> queue = {a, c.formula, p};
    queue.insert(queue.end(), c.further.begin(), c.further.end());
    // A second group follows the first, which checks that the jet consumes exactly the first
    // group's entries; a wrong count would misalign row 1.
    queue.insert(queue.end(), {D(4), next, D(6)});
    // There are three rows for two groups, so row 2 must stay all zero.
    const auto product = extend(3, list(queue));
    ASSERT_TRUE(product) << c.name;
    const auto m = product_mary(*product);
    const vm::noun::Cell f = c.formula.as_cell_unchecked();
    std::array<std::optional<Noun>, SLOTS> slots{a, c.formula, p};
    for (size_t k = 0; k < 9; ++k) slots[3 + k] = c.subs[k];
    slots[12] = f.head();
    slots[13] = f.tail();
    for (size_t k = 0; k < 4; ++k) slots[14 + k] = c.parts[k];
    expect_row(m, 0, slots, c.name);
    // The next group starts right after this one's entries.
    expect_row(m, 1, {D(4), next, D(6), _, _, _, _, _, _, _, _, _, D(0), D(1)}, c.name);
    // All 165 words of the unused row 2 are zero.
    for (uint64_t col = 0; col < EXT; ++col) EXPECT_EQ(m.dat[2 * EXT + col], 0u) << c.name;
  }
}

TEST_F(ComputeExtendTest, HeaderInverseAndEmptyQueue) {
  // The queue holds one group: subject [1 2], formula [0 1] and product 3.
  const auto product = extend(2, T(T(1, 2), T(0, 1), 3, 0));
  ASSERT_TRUE(product);
  // The header holds the table name, the field prime, base width 11 and extension width 165, then
  // 18, 194 and 1; the mega jet gives the same header.
  EXPECT_TRUE(equal(*vm::jets::util::slot(*product, 2),
                    T(cord("compute"), word(P), 11, 165, 18, 194, 1)));
  const auto m = product_mary(*product);
  ASSERT_EQ(m.step, EXT);
  ASSERT_EQ(m.len, 2u);
  // With formula [0 1], slot 12 holds 0 and slots 14 and 15 are empty, so n12·n14·n15 equals alf
  // here.
  EXPECT_EQ(felt_at(m, 0, 162), finv(alf));

  // An empty queue (atom 0) fills no row and leaves every word zero.
  const auto empty = extend(2, D(0));
  ASSERT_TRUE(empty);
  const auto zeros = product_mary(*empty);
  for (const uint64_t w : zeros.dat) EXPECT_EQ(w, 0u);
}

TEST_F(ComputeExtendTest, BrokenQueuesExit) {
  std::vector<Felt> chals(14, Felt(2, 0, 0));
  const Noun ch = chal_list(chals);
  // Each sample is a base table of len rows, the challenge list and the queue list.
  const auto sample = [&](uint64_t len, std::initializer_list<Noun> queue) {
    return T(zero_table(11, len), ch, T(list(queue), 0));
  };
  const char* const opcode = "prover_jets::jets::compute_table_jets_v2 invalid opcode";
  // A group needs a cell formula whose one-word head is an opcode from 0 to 9, the entries that
  // opcode reads, and a row of its own. Opcode 5 also needs a cell tail, opcode 6 needs a cell
  // tail of its tail, and every leaf must fit in one word.
  const testing::EventCase cases[] = {
      {"opcode 10", compute_v2_extend_jet, sample(2, {D(1), T(10, 1), D(2)}), EXIT, opcode},
      {"two-word head", compute_v2_extend_jet, sample(2, {D(1), T(big({0, 1}), 1), D(2)}), EXIT, ""},
      {"atom formula", compute_v2_extend_jet, sample(2, {D(1), D(0), D(2)}), EXIT, ""},
      {"queue ends inside a group", compute_v2_extend_jet,
       sample(2, {D(1), T(2, T(0, 1), T(0, 1)), D(2), D(3)}), EXIT, ""},
      {"queue ends before a product", compute_v2_extend_jet, sample(2, {D(1), T(0, 1)}), EXIT, ""},
      {"more groups than rows", compute_v2_extend_jet,
       sample(1, {D(1), T(0, 1), D(2), D(1), T(0, 1), D(2)}), EXIT, ""},
      {"opcode 5 with an atom tail", compute_v2_extend_jet,
       sample(2, {D(1), T(5, 1), D(2), D(3), D(4)}), EXIT, ""},
      {"opcode 6 with an atom tail of the tail", compute_v2_extend_jet,
       sample(2, {D(1), T(6, T(1, 0), 1), D(2), D(3), D(4), D(5)}), EXIT, ""},
      {"two-word leaf in the queue", compute_v2_extend_jet,
       sample(2, {big({0, 1}), T(0, 1), D(2)}), EXIT, ""},
      {"no mary", compute_v2_extend_jet, T(T(0, 5), ch, T(0, 0)), EXIT,
       "prover_jets::jets::compute_table_jets_v2 cannot convert mary arg to mary"},
  };
  check_events(cases);
}

// ---- Mega-extension ----

constexpr uint64_t FULL = 176;

class ComputeMegaTest : public testing::TableFixture {
 protected:
  // Challenges under which every compression is the triple's n and a group
  // G_g is the Felt at column 11 + 27g.
  static std::vector<Felt> plain_chals(const Felt& z) {
    std::vector<Felt> ch = plain_mega_chals(z);
    ch[13] = Felt(40, 0, 0);
    return ch;
  }
  struct Row {
    // An unset Row has neither a padding flag nor an opcode flag, which the jet refuses.
    std::vector<uint64_t> words = std::vector<uint64_t>(FULL, 0);
    // The padding flag sits at word 0, and only the value 1 marks padding, as the flag-2 cases
    // below show.
    Row& padding(uint64_t flag = 1) { return words[0] = flag, *this; }
    // The flag for opcode k sits at word k + 1, after the padding flag.
    Row& op(uint64_t k) { return words[k + 1] = 1, *this; }
    Row& at(size_t col, uint64_t value) { return words[col] = value, *this; }
  };
  JetResult mega(std::initializer_list<Row> rows, const Felt& z, uint64_t step = FULL) {
    std::vector<uint64_t> words;
    // Only the first step words of each row are kept, so one Row can build tables of any width up
    // to 176.
    for (const Row& r : rows) words.insert(words.end(), r.words.begin(), r.words.begin() + step);
    const std::vector<Felt> ch = plain_chals(z);
    return call(compute_v2_mega_extend_jet, T(table(step, words), chal_list(ch), 0));
  }
  // The six Felts of output row r.
  static std::array<Felt, 6> state(const form::mary::MarySlice& m, uint64_t r) {
    std::array<Felt, 6> s;
    // Output rows are 18 words wide: six Felts at columns 0, 3, ..., 15.
    for (size_t k = 0; k < 6; ++k) s[k] = felt_at(m, r, 3 * k);
    return s;
  }
  // These name the six output Felts in column order.
  enum { READ, TERM, WRITE, QUEUE, TREE, OP0 };
};

TEST_F(ComputeMegaTest, OneProcessedRowPushesItsGroups) {
  const Felt z(3, 1, 0);
  // Group g is the Felt at column 11 + 27g, so this sets G0 = 5, G1 = 6, G2 = 7 and G3 = 8.
  const auto groups = [](Row r) { return r.at(11, 5).at(38, 6).at(65, 7).at(92, 8); };
  const auto product = mega({groups(Row().op(2))}, z);
  ASSERT_TRUE(product);
  EXPECT_TRUE(equal(*vm::jets::util::slot(*product, 2),
                    T(cord("compute"), word(P), 11, 165, 18, 194, 1)));
  const auto m = product_mary(*product);
  ASSERT_EQ(m.step, 18u);
  const auto s = state(m, 0);
  EXPECT_EQ(s[READ], fpow(z, 2));
  EXPECT_EQ(s[TERM], Felt::one());
  EXPECT_EQ(s[WRITE], fpow(z, 4));
  // QUEUE sums G1·z² + G2·z³ + G3·z⁴ = 6z² + 7z³ + 8z⁴, which leaves G0 out.
  const Felt pushed = fadd(fadd(fmul(fpow(z, 2), Felt(6, 0, 0)), fmul(fpow(z, 3), Felt(7, 0, 0))),
                           fmul(fpow(z, 4), Felt(8, 0, 0)));
  EXPECT_EQ(s[QUEUE], pushed);

  // Flags of opcodes 1 and 4: opcode 1, which pushes nothing.
  const auto both = mega({groups(Row().op(1).op(4))}, z);
  ASSERT_TRUE(both);
  EXPECT_EQ(state(product_mary(*both), 0)[WRITE], z);
  EXPECT_EQ(state(product_mary(*both), 0)[QUEUE], Felt());
}

TEST_F(ComputeMegaTest, PaddingRowsUnwindTheReadPower) {
  const Felt z(3, 1, 0);
  const auto one_padding = mega({Row().padding().op(0).at(11, 9)}, z);
  ASSERT_TRUE(one_padding);
  const auto s = state(product_mary(*one_padding), 0);
  EXPECT_EQ(s[READ], z);
  EXPECT_EQ(s[TERM], Felt());
  EXPECT_EQ(s[WRITE], z);
  EXPECT_EQ(s[QUEUE], fmul(z, Felt(9, 0, 0)));
  EXPECT_EQ(s[TREE], Felt());
  EXPECT_EQ(s[OP0], Felt());

  // A lone padding row needs no column past its first group.
  for (const uint64_t step : {38, 100, 118, 176}) {
    // 38 words reach column 37, the last column before group 1 starts at 38.
    const auto narrow = mega({Row().padding().op(0).at(11, 9)}, z, step);
    ASSERT_TRUE(narrow) << step;
    EXPECT_EQ(state(product_mary(*narrow), 0), s) << step;
  }

  // The rows are two opcode-1 rows (the second has flag 2, so it is not padding), then three
  // padding rows, then an opcode-7 row.
  const auto product = mega({Row().op(1), Row().op(1).padding(2), Row().padding(), Row().padding(),
                             Row().padding(), Row().op(7)},
                            z);
  ASSERT_TRUE(product);
  const auto m = product_mary(*product);
  // READ climbs through row 2 and then drops by one power of z at each later padding row; the
  // opcode-7 row reads 1.
  const Felt reads[] = {z, fpow(z, 2), fpow(z, 3), fpow(z, 2), z, Felt::one()};
  for (uint64_t r = 0; r < 6; ++r) EXPECT_EQ(state(m, r)[READ], reads[r]) << r;
  EXPECT_EQ(state(m, 4)[TERM], Felt());
  EXPECT_EQ(state(m, 2)[TERM], finv(fsub(z, fpow(z, 3))));
  EXPECT_EQ(state(m, 5)[TERM], Felt::one());
  EXPECT_EQ(state(m, 5)[TREE], state(m, 2)[TREE]);
}

TEST_F(ComputeMegaTest, RowTermsAndInverseSums) {
  const Felt z(3, 0, 0);
  // Opcode 0: tree term inv(1000 - (F20 + F119)), update inv(500 - (F131 + F29)),
  // row term inv(F131 - 1).
  const auto op0 = mega({Row().op(0).at(20, 4).at(119, 5).at(131, 6).at(29, 7)}, z);
  ASSERT_TRUE(op0);
  const auto s0 = state(product_mary(*op0), 0);
  EXPECT_EQ(s0[TREE], finv(Felt(1000 - 9, 0, 0)));
  EXPECT_EQ(s0[OP0], finv(Felt(500 - 13, 0, 0)));
  EXPECT_EQ(s0[TERM], finv(Felt(5, 0, 0)));

  struct Case {
    const char* name;
    Row row;
    Felt term;
  };
  // TERM comes from the columns the opcode reads; a row whose factor is zero, like F131 = 1 for
  // opcode 0, gets a zero TERM.
  const Case cases[] = {
      {"opcode 0 at one", Row().op(0).at(131, 1), Felt()},
      {"opcode 3", Row().op(3).at(56, 4), finv(Felt(36, 0, 0))},
      {"opcode 8 with a zero factor", Row().op(8).at(83, 4), Felt()},
      {"opcode 9", Row().op(9).at(56, 2).at(83, 4), finv(Felt(8, 0, 0))},
      {"opcode 5", Row().op(5).at(32, 1), Felt()},
      {"padding flag 2 is no padding", Row().padding(2).op(6), Felt::one()},
  };
  for (const Case& c : cases) {
    const auto product = mega({c.row}, z);
    ASSERT_TRUE(product) << c.name;
    EXPECT_EQ(state(product_mary(*product), 0)[TERM], c.term) << c.name;
  }
}

TEST_F(ComputeMegaTest, ZeroChallengeZeroesThePowers) {
  // With z = 0 every power of z is zero, so READ, WRITE and QUEUE vanish on all rows, and so does
  // the final padding row's TERM.
  const auto product = mega({Row().op(2).at(38, 3), Row().padding(), Row().padding()}, Felt());
  ASSERT_TRUE(product);
  const auto m = product_mary(*product);
  for (uint64_t r = 0; r < 3; ++r) {
    EXPECT_EQ(state(m, r)[READ], Felt()) << r;
    EXPECT_EQ(state(m, r)[WRITE], Felt()) << r;
    EXPECT_EQ(state(m, r)[QUEUE], Felt()) << r;
  }
  EXPECT_EQ(state(m, 2)[TERM], Felt());
}

TEST_F(ComputeMegaTest, BrokenTablesExit) {
  const Felt z(3, 0, 0);
  const std::vector<Felt> ch = plain_chals(z);
  struct Case {
    const char* name;
    std::vector<Row> rows;
    uint64_t step;
  };
  // Every row needs a flag, and the table needs at least one row. Each row must also reach the
  // columns it reads: group 0 needs 38 words, opcode 2 needs more than 154, and opcode 6 needs
  // more than 172. The opcode-0 Felt at 131 ends at word 133, so it needs 134 words.
  const Case cases[] = {
      {"no flag", {Row()}, FULL},
      {"no flag after the padding", {Row().padding(), Row()}, FULL},
      {"no rows", {}, FULL},
      {"row 0 shorter than its group", {Row().padding()}, 37},
      {"opcode 6 in 172 words", {Row().op(6)}, 172},
      {"opcode 2 in 154 words", {Row().op(2)}, 154},
      {"opcode 0 term after the padding in 133 words", {Row().padding(), Row().op(0)}, 133},
  };
  for (const Case& c : cases) {
    std::vector<uint64_t> words;
    for (const Row& r : c.rows) words.insert(words.end(), r.words.begin(), r.words.begin() + c.step);
    // With no rows, the table noun is written out directly.
    const Noun table_arg = c.rows.empty() ? T(0, c.step, 0, 1) : table(c.step, words);
    EXPECT_TRUE(gives(call(compute_v2_mega_extend_jet, T(table_arg, chal_list(ch), 0)), EXIT))
        << c.name;
  }
  // Opcodes other than 6 fit 172 words.
  const Row op2 = Row().op(2);
  const std::vector<uint64_t> fits(op2.words.begin(), op2.words.begin() + 172);
  EXPECT_TRUE(call(compute_v2_mega_extend_jet, T(table(172, fits), chal_list(ch), 0)));
  // Twenty-five challenges are too few, so the jet must exit.
  std::vector<Felt> short_list(ch.begin(), ch.begin() + 25);
  EXPECT_TRUE(gives(call(compute_v2_mega_extend_jet, T(table(172, fits), chal_list(short_list), 0)),
                    EXIT));
}

}  // namespace
}  // namespace prover_jets::jets::compute_table_jets_v2
