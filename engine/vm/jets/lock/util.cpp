/*
 * Moves an atom's bytes into fixed-size cipher buffers in either byte order, and builds atoms back
 * from big-endian bytes. Both directions share one word-at-a-time reversal. The wiping guard
 * clears its span with OPENSSL_cleanse, which the compiler may not drop as a dead store.
 */
#include "vm/jets/lock/util.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "vm/jets/util.h"

namespace vm::jets::lock::util {

using noun::Atom;

namespace {

// out = in back to front; both the same size. Whole words go through a byte
// swap: ciphers take megabytes through here.
void reverse_bytes(std::span<const uint8_t> in, std::span<uint8_t> out) {
  const size_t size = in.size();
  size_t done = 0;
  // Each 8-byte block from the front of in is byte-swapped into the block ending the same distance
  // from out's end. For 11 bytes, bytes 0..7 land reversed in out[3..10]; the tail loop then puts
  // bytes 8, 9 and 10 in out[2], out[1] and out[0].
  for (; done + 8 <= size; done += 8) {
    uint64_t word;
    std::memcpy(&word, in.data() + done, 8);
    word = __builtin_bswap64(word);
    std::memcpy(out.data() + size - done - 8, &word, 8);
  }
  for (; done < size; ++done) out[size - 1 - done] = in[done];
}

}  // namespace

void copy_low_bytes(const Atom& atom, std::span<uint8_t> out) {
  const auto bytes = jets::util::significant_bytes(atom);
  const size_t taken = std::min(bytes.size(), out.size());
  std::memcpy(out.data(), bytes.data(), taken);
  std::fill(out.begin() + taken, out.end(), 0);
}

void copy_low_bytes_reversed(const Atom& atom, std::span<uint8_t> out) {
  const auto bytes = jets::util::significant_bytes(atom);
  const size_t taken = std::min(bytes.size(), out.size());
  // The reversed bytes go to out's tail so that the atom's byte 0 ends up last. Three bytes b0 b1
  // b2 copied into five give 0 0 b2 b1 b0.
  const size_t zeros = out.size() - taken;
  std::fill_n(out.begin(), zeros, 0);
  reverse_bytes(bytes.first(taken), out.subspan(zeros));
}

Atom atom_from_be_bytes(mem::NockStack& stack, std::span<const uint8_t> bytes) {
  // Up to 8 bytes fold, most significant first, into one word.
  if (bytes.size() <= 8) {
    uint64_t value = 0;
    for (const uint8_t byte : bytes) value = value << 8 | byte;
    return Atom::new_from_u64(stack, value);
  }
  auto [atom, words] = noun::IndirectAtom::new_zeroed(stack, jets::util::words_for(bytes.size()));
  // Reversing the big-endian bytes into the zeroed words gives the little-endian word layout.
  // Normalising then handles leading zero bytes that leave a smaller value.
  reverse_bytes(bytes, {reinterpret_cast<uint8_t*>(words), bytes.size()});
  return atom.normalize_as_atom();
}

WipeOnExit::~WipeOnExit() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

}  // namespace vm::jets::lock::util
