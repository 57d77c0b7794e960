#pragma once
// What the crypto jets share: an atom's bytes laid out in either order for a
// cipher and back, and the wiping of secret copies. The general sample readers
// and buffer helpers are in vm/jets/util.h.

#include <cstdint>
#include <span>

#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::jets::lock::util {

// The atom's low out.size() bytes, zero-extended: out[i] is byte i.
void copy_low_bytes(const noun::Atom& atom, std::span<uint8_t> out);
// The same bytes in big-endian order: out[out.size() - 1 - i] is byte i.
void copy_low_bytes_reversed(const noun::Atom& atom, std::span<uint8_t> out);

// The normalised atom whose big-endian form is `bytes`.
noun::Atom atom_from_be_bytes(mem::NockStack& stack, std::span<const uint8_t> bytes);

// Wipes the bytes it covers when it goes out of scope, so that a copy of a
// seed or key does not outlive the call in freed stack memory.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::span<uint8_t> bytes) : bytes_(bytes) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit();

 private:
  std::span<uint8_t> bytes_;
};

}  // namespace vm::jets::lock::util
