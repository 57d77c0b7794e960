/*
 * Turns host bytes into nouns and atoms back into text: jam bytes are read into one atom on the
 * caller's stack and cued there, and an atom's raw bytes are checked as UTF-8 before they become a
 * string.
 */
#include "nockhost/noun/extensions.h"

#include "vm/serialization.h"

namespace nockhost::noun::extensions {

std::expected<vm::noun::Noun, vm::interpreter::Error> cue_bytes_slice(vm::mem::NockStack& stack,
                                                                      std::span<const uint8_t> bytes) {
  const vm::noun::Atom atom = vm::noun::Atom::from_le_bytes(stack, bytes);
  return vm::serialization::cue(stack, atom);
}

std::expected<std::string, error::HostError> into_string(vm::noun::Atom atom) {
  const uint64_t word = atom.as_noun().raw();
  // A direct atom is read from the noun's own word, so all 8 bytes are taken. On a little-endian
  // host the atom 0x6968 gives 'h', 'i' and six NULs, and the trim below leaves "hi".
  const std::span<const uint8_t> bytes =
      atom.is_direct() ? std::span(reinterpret_cast<const uint8_t*>(&word), 8) : atom.as_indirect()->as_bytes();
  if (const auto error = error::check_utf8(bytes)) return std::unexpected(*error);
  std::string text(bytes.begin(), bytes.end());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace nockhost::noun::extensions
