#pragma once
// What the crypto jets share: reading the atoms of a sample and turning them
// into byte strings and back. An atom's bytes are little-endian: byte 0 is the
// least significant, and its byte length counts its significant bytes.

#include <cstdint>
#include <expected>
#include <span>

#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::jets::lock::util {

// The atom at `axis` of the subject; BAIL_EXIT for a missing axis or a cell.
std::expected<noun::Atom, JetErr> atom_at(noun::Noun subject, uint64_t axis);

struct AtomPair {
  noun::Atom head;
  noun::Atom tail;
};
// The sample [a b] of two atoms, at subject axes 12 and 13, a tested first.
std::expected<AtomPair, JetErr> atom_pair(noun::Noun subject);

// A byte count or length from a sample: BAIL_FAIL unless it is a direct atom.
std::expected<uint64_t, JetErr> direct_value(noun::Atom atom);

uint64_t byte_length(const noun::Atom& atom);

// The significant bytes, least significant first. The view of a direct atom
// borrows the word held by `atom`, which must outlive it.
std::span<const uint8_t> significant_bytes(const noun::Atom& atom);
std::span<const uint8_t> significant_bytes(const noun::Atom&&) = delete;

// The atom's low out.size() bytes, zero-extended: out[i] is byte i.
void copy_low_bytes(const noun::Atom& atom, std::span<uint8_t> out);
// The same bytes in big-endian order: out[out.size() - 1 - i] is byte i.
void copy_low_bytes_reversed(const noun::Atom& atom, std::span<uint8_t> out);

// The normalised atom whose big-endian form is `bytes`.
noun::Atom atom_from_be_bytes(mem::NockStack& stack, std::span<const uint8_t> bytes);

// Whether `words` more words fit the free gap of the stack's current frame.
// Buffers sized from a sample are checked here before they are allocated, so
// an impossible size is a failure value, not an out-of-memory fault.
bool has_room(const mem::NockStack& stack, uint64_t words);

// Words for `bytes` bytes, rounded up.
constexpr uint64_t words_for(uint64_t bytes) { return bytes / 8 + (bytes % 8 != 0); }

// An uninitialised byte buffer of whole words in the current frame; the
// caller has checked the room with has_room.
std::span<uint8_t> scratch(mem::NockStack& stack, uint64_t bytes);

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
