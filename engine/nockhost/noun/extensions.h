#pragma once
// Conversions between nouns and host bytes and text.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "nockhost/noun/error.h"
#include "vm/interpreter/error.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace nockhost::noun::extensions {

// Cues jam bytes straight onto the stack: the bytes become an atom in the
// current frame (it stays there), whose bits are cued. Fails as
// vm::serialization::cue does.
std::expected<vm::noun::Noun, vm::interpreter::Error> cue_bytes_slice(vm::mem::NockStack& stack,
                                                                      std::span<const uint8_t> bytes);

// The atom's bytes (all 8 of a direct atom, all data words of an indirect one),
// least significant first, as UTF-8 text without trailing NULs; Utf8Error when
// they are not UTF-8.
std::expected<std::string, error::HostError> into_string(vm::noun::Atom atom);

}  // namespace nockhost::noun::extensions
