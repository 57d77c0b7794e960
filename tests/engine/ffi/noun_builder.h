#pragma once
// Nouns for the engine interface's tests, built in slabs, and their jam bytes
// and noun texts.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ffi/base64.h"
#include "nockhost/noun/slab.h"
#include "vm/noun.h"

namespace ffi::testing {

using nockhost::noun::slab::NockJammer;
using nockhost::noun::slab::NounSlab;
using vm::noun::Atom;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

// The atom whose bytes, least significant first, are the text's characters.
inline Noun word(NounSlab& slab, std::string_view text) {
  return Atom::from_le_bytes(slab, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

inline std::vector<uint8_t> jam_of(Noun noun) { return NockJammer::jam(noun); }
inline std::string text_of(Noun noun) { return base64::encode(jam_of(noun)); }

// [n-1 [n-2 ... [0 0]]]: deep enough to overflow any native recursion.
inline Noun deep_list(NounSlab& slab, uint64_t n) {
  Noun list = D(0);
  for (uint64_t i = 0; i < n; ++i) list = Cell::new_(slab, D(i), list);
  return list;
}

// Noun and its cue'd copy from the same bytes are equal.
inline bool same_noun(Noun a, Noun b) { return nockhost::noun::slab::slab_noun_equality(a, b); }

}  // namespace ffi::testing
