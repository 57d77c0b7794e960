#pragma once
// Helpers shared by the jets of every subsystem, first of all the one way a
// jet reads its sample:
//
//   const auto sample = read<as::Bloq, as::Direct, as::Atom>(subject, {12, 26, 27});
//   if (!sample) return std::unexpected(sample.error());
//   const auto [bloq, from, atom] = *sample;
//
// Each kind in `as` names what the noun at one subject axis must be and what
// it reads as; the axes are read in order and the first failure is the
// result, so a jet checks its whole sample in one statement and then works.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>

#include "vm/bitslice.h"
#include "vm/jets.h"
#include "vm/jets/bits/util.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace vm::jets::util {

// Every bit count these helpers compute stays below 2^47 bits.
inline constexpr uint64_t MAX_BITS = (uint64_t{1} << 47) - 1;

// count × 2^bloq when it stays within MAX_BITS; none otherwise.
std::optional<uint64_t> block_bits(uint64_t count, uint64_t bloq);

// Up to 64 bits of `words` from bit `position` (which lies inside them); bits
// past the end read as 0.
uint64_t read_bits(std::span<const uint64_t> words, uint64_t position, uint64_t count);

// Words filled by `step` blocks of 2^bloq bits (bloq taken modulo 64), or
// BAIL_FAIL past the bit limit.
std::expected<uint64_t, JetErr> bite_to_word(uint64_t bloq, uint64_t step);

// The noun at `axis`, or BAIL_EXIT when the axis is 0 or walks through an atom.
JetResult slot(noun::Noun noun, uint64_t axis);

// Subject axes of a gate's sample and its parts: the subject is
// [battery sample context], so the sample is at 6, the head of a cell sample
// at 12 and its tail at 13; of a sample [a b c], b is at 26 and c at 27.
namespace axis {
inline constexpr uint64_t SAMPLE = 6;
inline constexpr uint64_t CONTEXT = 7;
inline constexpr uint64_t HEAD = 12;
inline constexpr uint64_t TAIL = 13;
inline constexpr uint64_t SECOND = 26;
inline constexpr uint64_t THIRD = 27;
}  // namespace axis

// The kinds a sample part reads as. A kind has the `type` it reads as and a
// `from` that reads one noun, failing with the jet error of a wrong sample.
// Jets of other modules add their own kinds of the same shape.
namespace as {

// Any noun, as it is.
struct Noun {
  using type = noun::Noun;
  static std::expected<type, JetErr> from(noun::Noun noun) { return noun; }
};

// A cell; BAIL_EXIT for an atom.
struct Cell {
  using type = noun::Cell;
  static std::expected<type, JetErr> from(noun::Noun noun) {
    if (!noun.is_cell()) return std::unexpected(BAIL_EXIT);
    return noun.as_cell_unchecked();
  }
};

// An atom; BAIL_EXIT for a cell.
struct Atom {
  using type = noun::Atom;
  static std::expected<type, JetErr> from(noun::Noun noun) {
    if (!noun.is_atom()) return std::unexpected(BAIL_EXIT);
    return noun.as_atom_unchecked();
  }
};

// The value of a direct atom (below 2^63); BAIL_EXIT otherwise.
struct Direct {
  using type = uint64_t;
  static std::expected<type, JetErr> from(noun::Noun noun) {
    if (!noun.is_direct()) return std::unexpected(BAIL_EXIT);
    return noun.raw();
  }
};

// A value below 2^64: a direct atom or a one-word indirect atom, as a
// count, an index or a one-word Belt of the prover jets; BAIL_EXIT otherwise.
struct Word {
  using type = uint64_t;
  static std::expected<type, JetErr> from(noun::Noun noun) {
    if (noun.is_direct()) return noun.raw();
    if (!noun.is_indirect() || noun.as_indirect_unchecked().size() != 1) {
      return std::unexpected(BAIL_EXIT);
    }
    return noun.as_indirect_unchecked().data()[0];
  }
};

// A bare bloq argument (bits::util::decode_bloq).
struct Bloq {
  using type = uint64_t;
  static std::expected<type, JetErr> from(noun::Noun noun) { return bits::util::decode_bloq(noun); }
};

// A bite: a bloq or [bloq step] (bits::util::decode_bite).
struct Bite {
  using type = bits::util::Bite;
  static std::expected<type, JetErr> from(noun::Noun noun) { return bits::util::decode_bite(noun); }
};

}  // namespace as

// The parts of the subject at `axes`, each read as its kind, in order; the
// first failure otherwise.
template <class... Kinds>
std::expected<std::tuple<typename Kinds::type...>, JetErr> read(
    noun::Noun subject, const uint64_t (&axes)[sizeof...(Kinds)]);

// Emits `message` at debug level under `target` and gives BAIL_EXIT: a wrong
// sample a jet reports before it fails.
std::unexpected<JetErr> exit_with(std::string_view target, std::string_view message);

// A byte count or length from a sample: BAIL_FAIL unless it is a direct atom.
std::expected<uint64_t, JetErr> direct_value(noun::Atom atom);

// An atom's bytes are little-endian: byte 0 is the least significant, and its
// byte length counts its significant bytes.
uint64_t byte_length(const noun::Atom& atom);

// The significant bytes, least significant first. The view of a direct atom
// borrows the word held by `atom`, which must outlive it.
std::span<const uint8_t> significant_bytes(const noun::Atom& atom);
std::span<const uint8_t> significant_bytes(const noun::Atom&&) = delete;

// Whether `words` more words fit the free gap of the stack's current frame.
// Buffers sized from a sample are checked here before they are allocated, so
// an impossible size is a failure value, not an out-of-memory fault.
bool has_room(const mem::NockStack& stack, uint64_t words);

// Words for `bytes` bytes, rounded up.
constexpr uint64_t words_for(uint64_t bytes) { return bytes / 8 + (bytes % 8 != 0); }

// An uninitialised byte buffer of whole words in the current frame; the
// caller has checked the room with has_room.
std::span<uint8_t> scratch(mem::NockStack& stack, uint64_t bytes);

// Copies `step` blocks of 2^bloq bits from block `from` of `source` to block
// `to` of `destination`, stopping at the source's end. BAIL_FAIL past the bit
// limit; a destination too short for the range is fatal (callers size it).
std::expected<void, JetErr> chop(uint64_t bloq, uint64_t from, uint64_t step, uint64_t to,
                                 bitslice::BitSliceMut destination, bitslice::BitSlice source);

// Calls `gate` with `sample`: evaluates [9 2 0 1] on [battery sample context].
// BAIL_EXIT when the gate is not [battery [sample context]]; a failing call
// gives Fail with the evaluation's error.
JetResult slam(interpreter::Context& context, noun::Noun gate, noun::Noun sample);

namespace detail {

template <class Kind, class... Rest>
std::expected<std::tuple<typename Kind::type, typename Rest::type...>, JetErr> read_from(
    noun::Noun subject, const uint64_t* axes) {
  const auto noun = slot(subject, axes[0]);
  if (!noun) return std::unexpected(noun.error());
  const auto value = Kind::from(*noun);
  if (!value) return std::unexpected(value.error());
  if constexpr (sizeof...(Rest) == 0) {
    return std::tuple<typename Kind::type>{*value};
  } else {
    const auto rest = read_from<Rest...>(subject, axes + 1);
    if (!rest) return std::unexpected(rest.error());
    return std::tuple_cat(std::tuple<typename Kind::type>{*value}, *rest);
  }
}

}  // namespace detail

template <class... Kinds>
std::expected<std::tuple<typename Kinds::type...>, JetErr> read(
    noun::Noun subject, const uint64_t (&axes)[sizeof...(Kinds)]) {
  return detail::read_from<Kinds...>(subject, axes);
}

}  // namespace vm::jets::util
