#pragma once
// The memory table's extension and mega-extension. The table has one row per
// cell reachable from two roots, breadth-first (the first root's cell, the
// second root's, then each level left to right), then fill rows. Its
// extension holds ten Felts per row: the n, dyck and leaf of the cell, of its
// head and of its tail, and the inverse of (n - 1)(n_head - 1)(n_tail - 1).
// Its mega-extension holds eight running columns of a breadth-first queue
// check and two sums of reciprocals.

#include <span>

#include "prover_jets/form/math/gen_trace.h"
#include "prover_jets/form/poly.h"
#include "prover_jets/hand/handle.h"
#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::memory_table_jets_v2 {

using form::math::gen_trace::TreeTriple;
using form::poly::Felt;
using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

// The tree triples of one walked cell, of its head and of its tail.
struct MemoryRowRecord {
  TreeTriple cell;
  TreeTriple head;
  TreeTriple tail;
};

// n·a + dyck·b + leaf·c.
Felt compress_tree_data(const TreeTriple& t, const Felt& a, const Felt& b, const Felt& c);

// [%memory p 14 30 24 68 1].
Noun memory_header(vm::mem::NockStack& stack);

// Writes record i into columns 0 .. 29 of row i, for every record. The mary
// must have a row of at least 30 words for each (fatal otherwise).
void extend_memory_rows(std::span<const MemoryRowRecord> records, hand::handle::MaryHandle& out);

// Sample [table chals roots], roots' axis 15 the pair of the two roots:
// [header extension], the extension of step 30 and the table's len. BAIL_EXIT
// when the roots hold more cells than the table has rows, or a leaf of a
// walked cell is no atom of one word.
JetResult memory_v2_extend_jet(Context& context, Noun subject);

// The same sample, the table now holding base and extension columns (at
// least 41 words a row, at least two rows): [header mega-extension], the
// mega-extension of step 24 and the table's len.
JetResult memory_v2_mega_extend_jet(Context& context, Noun subject);

}  // namespace prover_jets::jets::memory_table_jets_v2
