#pragma once
// Jam and cue: a noun as one bit string (an atom, least significant bit first)
// and back.
//
// A noun is written at the position of its first tag bit as
//   0    atom            then mat(value)
//   1 0  cell            then the head, then the tail
//   1 1  backreference   then mat(p), p = position of an earlier equal noun
// where mat(0) is a single 1 bit and mat(a) for a > 0, with b = bit length of a
// and c = bit length of b, is c zero bits, a 1 bit, the low c - 1 bits of b and
// then the b bits of a.
//
// Jam writes depth first, head before tail; a cell met again is always a
// backreference, an atom met again only when its recorded position is shorter
// in bits than the atom. Cue reads any stream of the format, shares every
// backreferenced noun and never builds a cycle. Both are iterative, so any depth
// is fine.

#include <cstdint>
#include <expected>

#include "vm/bitslice.h"
#include "vm/interpreter/error.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::serialization {

using bitslice::BitSlice;
using noun::Atom;
using noun::Noun;

// The jam of `noun`, normalised, in the caller's frame. Fails only by running
// out of stack (OutOfMemory). Must not run in the cleanup phase. Linear in the
// noun's memory, however its mugs collide.
Atom jam(mem::NockStack& stack, Noun noun);

// The noun that `atom` encodes, in the caller's frame. Malformed input gives
// Deterministic(Exit, 0), or NonDeterministic(Fail, 0) for a backreference whose
// position is longer than 64 bits. Bits after the root noun are ignored. Must not
// run in the cleanup phase; a failure leaves the caller's frame as it was.
std::expected<Noun, interpreter::Error> cue(mem::NockStack& stack, Atom atom);
// The same for a bit view that is not an atom (its high zero bits included).
std::expected<Noun, interpreter::Error> cue_bitslice(mem::NockStack& stack, BitSlice input);

// Why cue_checked refused its input.
enum class CueFault : uint8_t {
  Exhausted,          // the input ends inside a noun
  BadBackreference,   // a backreference to no finished noun
  LongBackreference,  // a backreference position longer than 64 bits
  OutOfRoom,          // the nouns would take more words than the room given
};

// Where cue_checked builds its nouns: memory outside any NockStack.
class NounBuilder {
 public:
  virtual uint64_t* alloc_cell() = 0;
  virtual uint64_t* alloc_indirect(uint64_t words) = 0;

 protected:
  ~NounBuilder() = default;
};

// Cue for input from outside the engine: the noun that the first `bits` bits
// of `input` encode, built by `builder`. Every length is checked against the
// input before it is read or allocated, so a value cut short fails too; a
// failure leaves what was built unreachable. Reading stops with OutOfRoom
// before the nouns built would take more than `room` words (3 a cell, 2 and
// its length an indirect atom), so refusing a noun too large costs in
// proportion to the room, not to the input. The table takes a frame pushed
// on `scratch` and popped again, which cue_checked_words(bits) free words
// always hold. `items` counts the nouns read, each cell twice.
std::expected<Noun, CueFault> cue_checked(mem::NockStack& scratch, BitSlice input, uint64_t bits,
                                          NounBuilder& builder, uint64_t& items, uint64_t room = UINT64_MAX);
uint64_t cue_checked_words(uint64_t bits);

// Bit length; 0 for 0.
uint64_t met0_usize(Atom atom);
uint64_t met0_u64_to_usize(uint64_t value);

// The n <= 64 bits at *cursor, least significant first, as one word; bits past
// the end of the input read as 0. The cursor advances by n but stops at the end.
uint64_t next_up_to_n_bits(uint64_t& cursor, BitSlice input, uint64_t n);

}  // namespace vm::serialization
