#pragma once
// The compute table's extension and mega-extension. The table has one row per
// Nock reduction: column 0 the padding flag (1 for padding), columns 1 to 10
// one-hot flags of opcodes 0 to 9, then the extension's 55 Felts from column
// 11: the n, leaf and dyck of 18 nouns of the reduction (subject, formula,
// product, up to three sub-evaluations, parts of the formula) and one
// inverse. The mega-extension adds six running Felts per row.

#include <array>
#include <cstdint>

#include "prover_jets/form/poly.h"
#include "prover_jets/hand/handle.h"
#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::compute_table_jets_v2 {

using form::poly::Felt;
using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

// The state the mega-extension carries down the rows, and the form of each of
// its output rows.
struct ComputeMegaRow {
  Felt read_power;        // z^(i+1) while row i is processed
  Felt row_term;          // the row's own term
  Felt write_power;       // z to the number of groups pushed so far, plus one
  Felt queue_sum;         // groups pushed, weighted by position, less those read
  Felt tree_inverse_sum;  // sum of the tree-term inverses
  Felt op0_inverse_sum;   // sum of the opcode-0 inverses
};

// [%compute p 11 165 18 194 1].
Noun compute_header(vm::mem::NockStack& stack);

// Writes the six Felts at columns 0 .. 17 of row r (fatal past the mary).
void write_mega_row(hand::handle::MaryHandle& out, uint32_t r, const ComputeMegaRow& row);

// Sample [table chals [queue *]], queue the flat list of the trace's nouns,
// cut into reduction groups [subject formula product ...] of 3 to 6 entries by
// the formula's head: [header extension], the extension of step 165 and the
// table's len, one row per group and zeros below. BAIL_EXIT for a malformed
// formula, a queue ending inside a group or more groups than rows.
JetResult compute_v2_extend_jet(Context& context, Noun subject);

// Sample [table chals *], the table holding base and extension columns:
// [header mega-extension], the mega-extension of step 18 and the table's len.
// BAIL_EXIT for a row without an opcode flag or too short for what it must
// hold, and for a table without rows.
JetResult compute_v2_mega_extend_jet(Context& context, Noun subject);

}  // namespace prover_jets::jets::compute_table_jets_v2
