#pragma once
// Wires: where a poke comes from. A wire is a source text, a version and a
// list of tags; the poke job carries it as the noun [source version tag1 ...
// tagn 0], texts as the atoms of their UTF-8 bytes. The miner pokes on
// /miner/1/candidate: [%miner 1 %candidate 0].

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vm/mem.h"
#include "vm/noun.h"

namespace nockhost::app::wire {

// A number or a text.
struct WireTag {
  static WireTag number(uint64_t value) { return WireTag{value}; }
  static WireTag text(std::string_view value) { return WireTag{std::string(value)}; }
  std::variant<uint64_t, std::string> value;
};

struct PokeWire {
  std::string source;
  uint64_t version;
  std::vector<WireTag> tags;
};

// The wire's noun in the stack's current frame; fatal "Number is greater than
// DIRECT_MAX" for a version or number tag of 2^63 or more.
vm::noun::Noun wire_noun(vm::mem::NockStack& stack, const PokeWire& wire);

// The atom of a text's bytes, first byte least significant; 0 for "".
template <vm::noun::NounAllocator A>
vm::noun::Atom text_atom(A& allocator, std::string_view text) {
  return vm::noun::Atom::from_le_bytes(
      allocator, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace nockhost::app::wire
