#pragma once
// Shared by the tracing tests: cords from text and back.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vm/mem.h"
#include "vm/trace.h"

namespace vm::testing {

inline noun::Atom cord(mem::NockStack& stack, std::string_view text) {
  return noun::Atom::from_le_bytes(
      stack, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

inline std::string cord_text(noun::Noun cord) {
  uint64_t scratch;
  return std::string(trace::significant_bytes(cord.as_atom_unchecked(), scratch));
}

}  // namespace vm::testing
