/*
 * Shared helpers for the table jets. They decode a flat challenge list into Felt arrays, read rows
 * and three-word Felts from a mary with bounds checks, and write Felts into a fresh writable mary.
 * A jet typically gets a mary from new_table, fills it with write_pelt, then pairs it with
 * table_header through finish_table. Reads and writes out of range end the process through fatal
 * rather than returning an error.
 */
#include "prover_jets/jets/table_utils.h"

#include <string>
#include <vector>

#include "prover_jets/fatal.h"
#include "prover_jets/hand/convert.h"
#include "vm/jets/util.h"

namespace prover_jets::jets::table_utils {
namespace {

using form::poly::Belt;
using vm::jets::BAIL_EXIT;
using vm::jets::JetErr;

template <size_t K>
std::expected<std::array<Felt, K>, JetErr> decode_chals(vm::noun::Noun list) {
  // Every word is gathered first, so the count can be checked before any Felt is built.
  std::vector<uint64_t> words;
  words.reserve(3 * K);
  while (list.is_cell()) {
    const vm::noun::Cell cell = list.as_cell_unchecked();
    const auto word = vm::jets::util::as::Word::from(cell.head());
    if (!word) return std::unexpected(word.error());
    words.push_back(*word);
    list = cell.tail();
  }
  // Items past the first 3K are ignored once the count is a multiple of three. For K = 14, lists
  // of 42 or 45 items pass, while 41 or 43 fail.
  if (words.size() < 3 * K || words.size() % 3 != 0) return std::unexpected(BAIL_EXIT);
  std::array<Felt, K> chals;
  for (size_t k = 0; k < K; ++k) chals[k] = Felt(words[3 * k], words[3 * k + 1], words[3 * k + 2]);
  return chals;
}

}  // namespace

std::expected<ExtChals, JetErr> init_ext_chals(vm::noun::Noun list) {
  return decode_chals<14>(list);
}

std::expected<MegaExtChals, JetErr> init_mega_ext_chals(vm::noun::Noun list) {
  return decode_chals<26>(list);
}

std::span<const uint64_t> get_row(const form::mary::MarySlice& mary, uint32_t i) {
  // The product is widened to 64 bits, so step times i cannot wrap in 32 bits before the bound
  // check.
  const uint64_t start = uint64_t{mary.step} * i;
  // The check is against the words actually present. With step 6, row 2 needs words 12 through 17.
  if (start + mary.step > mary.dat.size()) [[unlikely]] {
    fatal("row " + std::to_string(i) + " past the mary's " + std::to_string(mary.len));
  }
  return mary.dat.subspan(start, mary.step);
}

Felt grab_pelt(std::span<const uint64_t> row, size_t col) {
  if (col + 3 > row.size()) [[unlikely]] {
    fatal("Felt at column " + std::to_string(col) + " past a row of " +
                 std::to_string(row.size()));
  }
  return Felt(row[col], row[col + 1], row[col + 2]);
}

void write_pelt(hand::handle::MaryHandle& mary, const Felt& felt, uint64_t row, uint64_t col) {
  // Words are laid out row by row. With step 9, row 2 and column 3, the Felt takes words 21, 22
  // and 23.
  const uint64_t index = uint64_t{mary.step} * row + col;
  if (index + 3 > mary.data.size()) [[unlikely]] {
    fatal("Felt write at word " + std::to_string(index) + " past a mary of " +
                 std::to_string(mary.data.size()));
  }
  for (size_t k = 0; k < 3; ++k) mary.data[index + k] = felt[k].value;
}

Felt fmul_all(std::span<const Felt> felts) {
  Felt product = Felt::one();
  for (const Felt& felt : felts) product = form::poly::fmul(product, felt);
  return product;
}

std::expected<uint8_t, JetErr> one_hot_index(std::span<const uint64_t> row) {
  for (uint8_t op = 0; op < 10; ++op) {
    // Column 0 is not a flag, so opcode k reads column k + 1, and a row too short for the next
    // column ends the search. The first 1 found wins, and later flags are not looked at.
    if (op + 1u >= row.size()) break;
    if (row[op + 1u] == 1) return op;
  }
  return std::unexpected(BAIL_EXIT);
}

vm::noun::Noun table_header(vm::mem::NockStack& stack, std::string_view name, uint64_t base,
                            uint64_t ext, uint64_t mega) {
  const vm::noun::Noun cord = vm::noun::Atom::from_le_bytes(
      stack, std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
  const vm::noun::Noun prime = vm::noun::IndirectAtom::new_from_u64(stack, form::poly::P).as_noun();
  using vm::noun::D;
  return vm::noun::Cell::new_tuple(
      stack, {cord, prime, D(base), D(ext), D(mega), D(base + ext + mega), D(1)});
}

std::expected<hand::handle::MaryHandle, JetErr> new_table(vm::mem::NockStack& stack,
                                                          uint32_t step, uint32_t len) {
  // The atom, its top word and the cells that finish it.
  if (!vm::jets::util::has_room(stack, uint64_t{step} * len + 64)) {
    return std::unexpected(vm::jets::BAIL_FAIL);
  }
  return hand::handle::new_handle_mut_mary(stack, step, len);
}

vm::noun::Noun finish_table(vm::mem::NockStack& stack, vm::noun::Noun header,
                            const hand::handle::MaryHandle& out) {
  const vm::noun::Cell mary = hand::handle::finalize_mary(stack, out.step, out.len, out.dat);
  return vm::noun::Cell::new_(stack, header, mary);
}

std::expected<form::mary::MarySlice, JetErr> table_mary(vm::noun::Noun noun,
                                                        std::string_view target) {
  const auto mary = hand::convert::to_mary_slice(noun);
  if (!mary) return vm::jets::util::exit_with(target, "cannot convert mary arg to mary");
  return *mary;
}

}  // namespace prover_jets::jets::table_utils
