/*
 * Turns nouns and host values into byte vectors; len_data_to_vec checks the [len data] shape,
 * drops data's leading zero bytes and places the rest at the front of a zero-filled buffer of len
 * bytes.
 */
#include "nockhost/utils/bytes.h"

#include <algorithm>

namespace nockhost::utils::bytes {

vm::noun::Result<std::vector<uint8_t>> len_data_to_vec(vm::noun::Noun noun) {
  const auto cell = noun.as_cell();
  if (!cell) return std::unexpected(cell.error());
  const auto len = cell->head().as_atom();
  const auto data = cell->tail().as_atom();
  if (!len || !data) return std::unexpected(vm::noun::Error::NotAtom);
  const auto length = len->as_u64();
  // A len that does not fit in 64 bits also fails here, before any buffer of len bytes is
  // allocated.
  if (!length || *length > MAX_LEN) return std::unexpected(vm::noun::Error::NotRepresentable);
  const std::vector<uint8_t> big_endian = data->to_be_bytes();
  const auto first = std::find_if(big_endian.begin(), big_endian.end(), [](uint8_t b) { return b != 0; });
  const auto significant = static_cast<uint64_t>(big_endian.end() - first);
  if (significant > *length) return std::unexpected(vm::noun::Error::NotRepresentable);
  // Example: [4 0x102] has big-endian bytes 01 02, two significant, so out becomes 01 02 00 00; a
  // data of 0 has no significant bytes and gives len zeros.
  std::vector<uint8_t> out(*length, 0);
  std::copy(first, big_endian.end(), out.begin());
  return out;
}

ToBytesResult to_bytes(uint64_t value) {
  std::vector<uint8_t> out(8);
  for (size_t i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
  return out;
}

ToBytesResult to_bytes(std::span<const uint8_t> bytes) {
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace nockhost::utils::bytes
