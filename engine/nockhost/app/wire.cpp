/*
 * Flattens a wire into the tuple a poke job carries: the source text atom, the version, each tag
 * as a number or text atom, then 0.
 */
#include "nockhost/app/wire.h"


namespace nockhost::app::wire {

using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

Noun wire_noun(vm::mem::NockStack& stack, const PokeWire& wire) {
  std::vector<Noun> parts;
  // Three extra slots: source, version and the closing 0.
  parts.reserve(wire.tags.size() + 3);
  parts.push_back(text_atom(stack, wire.source));
  parts.push_back(D(wire.version));
  for (const WireTag& tag : wire.tags) {
    if (const auto* number = std::get_if<uint64_t>(&tag.value)) {
      parts.push_back(D(*number));
    } else {
      parts.push_back(text_atom(stack, std::get<std::string>(tag.value)));
    }
  }
  parts.push_back(D(0));
  return Cell::new_tuple(stack, std::span<const Noun>(parts));
}

}  // namespace nockhost::app::wire
