/*
 * Converts a job's target between its [%bn limbs] noun and big-endian bytes, and compares a digest
 * with target bytes. Reading walks the limb list, keeps each atom limb as a 64-bit value, then
 * writes the limbs most significant first. Building reads 4-byte groups and prepends them, so the
 * least significant limb heads the list. Both paths emit Debug events under the ffi::target
 * target.
 */
#include "ffi/target.h"

#include <algorithm>
#include <string>

#include "vm/hex.h"
#include "vm/log.h"

namespace ffi::target {

namespace {

using vm::noun::Cell;
using vm::noun::DirectAtom;
using vm::noun::error_name;

constexpr std::string_view kTarget = "ffi::target";

bool debug_enabled() { return vm::log::enabled(vm::log::Level::Debug); }
void debug(std::string_view message) { vm::log::emit(vm::log::Level::Debug, kTarget, message); }

// Describes the rejected tag's shape, for the debug log only.
std::string head_kind(Noun head) {
  if (head.is_direct()) return "Tag is a direct atom: " + std::to_string(head.as_direct_unchecked().data());
  if (head.is_indirect()) return "Tag is an indirect atom: " + vm::noun::debug_string(head);
  return "Tag is a cell";
}

void append_limb(std::vector<uint8_t>& bytes, uint64_t limb) {
  // Only the low 32 bits survive the shifts and casts, so a limb 0x1_0000_0002 writes 00 00 00 02.
  const uint8_t be[4] = {static_cast<uint8_t>(limb >> 24), static_cast<uint8_t>(limb >> 16),
                         static_cast<uint8_t>(limb >> 8), static_cast<uint8_t>(limb)};
  bytes.insert(bytes.end(), be, be + 4);
  if (debug_enabled()) debug("Converted value " + std::to_string(limb) + " to bytes: " + hex_list(be));
}

// An all-zero or empty span becomes empty.
std::span<const uint8_t> without_leading_zeros(std::span<const uint8_t> bytes) {
  const auto first = std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; });
  return bytes.subspan(static_cast<size_t>(first - bytes.begin()));
}

}  // namespace

std::expected<std::vector<uint8_t>, std::string> target_noun_to_bytes(Noun noun) {
  if (!noun.is_cell()) return std::unexpected("Not a cell: " + std::string(error_name(vm::noun::Error::NotCell)));
  const Cell target = noun.as_cell_unchecked();
  if (!target.head().is_same(DirectAtom::new_unchecked(kBignumTag))) {
    if (debug_enabled()) {
      debug(head_kind(target.head()));
      debug("Tag is not %bn, got: " + vm::noun::debug_string(target.head()));
    }
    return std::unexpected(std::string("Not a bignum tag"));
  }
  if (!target.tail().is_cell()) return std::unexpected(std::string("Data is neither an atom nor a cell"));
  if (debug_enabled()) debug("Target data is a cell");

  std::vector<uint64_t> limbs;
  uint64_t position = 0;
  // Stops at the first atom tail, whatever its value. position counts every cell, skipped ones
  // included, so error texts give the list index.
  for (Noun list = target.tail(); list.is_cell(); list = list.as_cell_unchecked().tail(), ++position) {
    if (debug_enabled()) debug("Processing cell at position " + std::to_string(position));
    const Noun limb = list.as_cell_unchecked().head();
    if (limb.is_cell()) continue;
    const auto value = limb.as_atom_unchecked().as_u64();
    if (!value) {
      return std::unexpected("Element " + std::to_string(position) + " not convertible to u64: " +
                             std::string(error_name(value.error())));
    }
    if (debug_enabled()) debug("Added value from head: " + std::to_string(*value));
    limbs.push_back(*value);
  }

  std::vector<uint8_t> bytes;
  bytes.reserve(limbs.size() * 4);
  // Limbs were collected least significant first, so iterating in reverse writes the most
  // significant first: [%bn [1 [2 0]]] gives 00 00 00 02 00 00 00 01.
  for (auto limb = limbs.rbegin(); limb != limbs.rend(); ++limb) append_limb(bytes, *limb);
  if (debug_enabled()) debug("Resulting bytes (length=" + std::to_string(bytes.size()) + "): " + hex_list(bytes));
  return bytes;
}

Noun target_noun_from_bytes(NounSlab& slab, std::span<const uint8_t> bytes) {
  std::vector<uint64_t> limbs;
  // Only whole 4-byte groups are read; up to three trailing bytes are left out.
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    limbs.push_back(uint64_t{bytes[i]} << 24 | uint64_t{bytes[i + 1]} << 16 | uint64_t{bytes[i + 2]} << 8 |
                    bytes[i + 3]);
  }
  if (debug_enabled()) {
    std::string values;
    for (const uint64_t limb : limbs) values += (values.empty() ? "" : ", ") + std::to_string(limb);
    debug("从字节创建target，解析出的值: [" + values + "]");
  }
  // Each limb goes in front, so the last (least significant) heads the list.
  Noun list = DirectAtom::new_unchecked(0);
  // Without a limb the list would be the bare atom 0, which target_noun_to_bytes rejects, so one
  // zero limb keeps the tail a cell.
  if (limbs.empty()) list = Cell::new_(slab, DirectAtom::new_unchecked(0), list);
  for (const uint64_t limb : limbs) list = Cell::new_(slab, DirectAtom::new_unchecked(limb), list);
  const Noun target = Cell::new_(slab, DirectAtom::new_unchecked(kBignumTag), list);
  debug("成功创建target结构");
  return target;
}

bool meets_target(std::span<const uint8_t> dig, std::span<const uint8_t> target) {
  dig = without_leading_zeros(dig);
  target = without_leading_zeros(target);
  // Once the leading zeros are stripped, the shorter number is the smaller. At equal length dig
  // passes unless target sorts before it, so equality passes. For example, dig [00 05] fails
  // against target [04], and dig [04] passes against [00 04].
  if (dig.size() != target.size()) return dig.size() < target.size();
  return !std::lexicographical_compare(target.begin(), target.end(), dig.begin(), dig.end());
}

// Each byte is hex-encoded separately, one list element per byte.
std::string hex_list(std::span<const uint8_t> bytes) {
  std::string text = "[";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text += ", ";
    text += vm::hex::encode(bytes.subspan(i, 1));
  }
  return text + "]";
}

}  // namespace ffi::target
