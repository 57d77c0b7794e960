#pragma once
// Nouns as text, the way a developer types them:
//   atoms   decimal (1.000 dots between groups of three allowed), 0x hex (dots
//           between groups of four), %term for a cord, ~ for 0
//   cells   [a b c], which is [a [b c]]
// Printing writes atoms in plain decimal and cells as [a b c], right-nested
// tails flat. Neither walks the noun by native recursion.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "vm/mem.h"
#include "vm/noun.h"

namespace nock_tool {

// The noun, or a message saying what is malformed and where.
std::expected<vm::noun::Noun, std::string> parse_noun(vm::mem::NockStack& stack, std::string_view text);

// Appends the noun's text to `out`; false, with `out` cut anywhere, as soon
// as it would grow past `limit` bytes. Shared nouns print in full each time
// they occur, so a small noun may have an enormous text: the limit is checked
// as the text grows, and before an atom is turned to decimal.
bool print_noun(std::string& out, vm::noun::Noun noun, uint64_t limit);

}  // namespace nock_tool
