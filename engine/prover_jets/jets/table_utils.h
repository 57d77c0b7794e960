#pragma once
// What the table extension jets share: the challenge list decoded into Felts,
// rows and Felts read out of a mary, Felts written into a new one, and the
// header [name p base ext mega full 1] each table returns beside its mary.
//
// A Felt in a row takes three consecutive columns, c0 first. The readers and
// writers check every index against their slice; the jets check their
// tables' shapes first, so a failed check here is an invariant breach.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "prover_jets/form/mary.h"
#include "prover_jets/form/poly.h"
#include "prover_jets/hand/handle.h"
#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace prover_jets::jets::table_utils {

using form::poly::Felt;

// Challenge k is made of list items 3k, 3k+1 and 3k+2 as c0, c1, c2; challenge
// 13 is alf, the challenge of the tree data.
using ExtChals = std::array<Felt, 14>;
using MegaExtChals = std::array<Felt, 26>;
inline constexpr size_t ALF = 13;

// The list's items must be atoms of one word, taken as they are; the walk ends
// at the first atom tail, whatever it is. BAIL_EXIT for any other item, or a
// list of fewer than 42 (78) items or a count not a multiple of three.
std::expected<ExtChals, vm::jets::JetErr> init_ext_chals(vm::noun::Noun list);
std::expected<MegaExtChals, vm::jets::JetErr> init_mega_ext_chals(vm::noun::Noun list);

// Row i of the mary (i below its len).
std::span<const uint64_t> get_row(const form::mary::MarySlice& mary, uint32_t i);

// The Felt at columns col .. col + 2 of a row.
Felt grab_pelt(std::span<const uint64_t> row, size_t col);

// Writes the Felt at columns col .. col + 2 of row `row`.
void write_pelt(hand::handle::MaryHandle& mary, const Felt& felt, uint64_t row, uint64_t col);

// The product of the Felts, one for none.
Felt fmul_all(std::span<const Felt> felts);

// The opcode k (0 to 9) of the first flag column k + 1 holding 1; BAIL_EXIT
// when none does, or when the row ends before the deciding column.
std::expected<uint8_t, vm::jets::JetErr> one_hot_index(std::span<const uint64_t> row);

// [name p base ext mega base+ext+mega 1], the name a cord.
vm::noun::Noun table_header(vm::mem::NockStack& stack, std::string_view name, uint64_t base,
                            uint64_t ext, uint64_t mega);

// A zeroed writable mary of len rows of step words; BAIL_FAIL when it cannot
// fit the stack.
std::expected<hand::handle::MaryHandle, vm::jets::JetErr> new_table(vm::mem::NockStack& stack,
                                                                    uint32_t step, uint32_t len);

// [header mary]: the finished mary of `out` beside the header.
vm::noun::Noun finish_table(vm::mem::NockStack& stack, vm::noun::Noun header,
                            const hand::handle::MaryHandle& out);

// Sample kinds for vm::jets::util::read.
namespace as {

struct ExtChals {
  using type = table_utils::ExtChals;
  static std::expected<type, vm::jets::JetErr> from(vm::noun::Noun noun) {
    return init_ext_chals(noun);
  }
};

struct MegaExtChals {
  using type = table_utils::MegaExtChals;
  static std::expected<type, vm::jets::JetErr> from(vm::noun::Noun noun) {
    return init_mega_ext_chals(noun);
  }
};

}  // namespace as

// The mary of a table sample; BAIL_EXIT after the debug event "cannot
// convert mary arg to mary" under `target` for any other noun.
std::expected<form::mary::MarySlice, vm::jets::JetErr> table_mary(vm::noun::Noun noun,
                                                                  std::string_view target);

}  // namespace prover_jets::jets::table_utils
