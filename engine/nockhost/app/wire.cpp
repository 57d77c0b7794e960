#include "nockhost/app/wire.h"

#include <span>

namespace nockhost::app::wire {

using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

vm::noun::Atom text_atom(vm::mem::NockStack& stack, std::string_view text) {
  return vm::noun::Atom::from_le_bytes(
      stack, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Noun wire_noun(vm::mem::NockStack& stack, const PokeWire& wire) {
  std::vector<Noun> parts;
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
