#pragma once
// The dig of a proof poke: a poke is at least [x [y [prf [dig rest]]]], and its
// dig is the noun at axis 30, right after the proof.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "nockhost/noun/slab.h"

namespace ffi::poke_dig {

using nockhost::noun::slab::NounSlab;

struct Failure {
  enum class Kind : uint8_t { NotAJam, BadShape };
  Kind kind;
  // The cue error's text, or the level that is not a cell ("pow_cell is not a
  // cell: NotCell").
  std::string text;
};

// A new slab holding only the dig of the jammed poke `bytes`, sharing kept.
std::expected<NounSlab, Failure> extract_dig(std::span<const uint8_t> bytes);

}  // namespace ffi::poke_dig
