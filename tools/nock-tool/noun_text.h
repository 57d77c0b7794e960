#pragma once
// Nouns as text, the way a developer types them:
//   atoms   decimal (1.000 dots between groups of three allowed), 0x hex (dots
//           between groups of four), %term for a cord, ~ for 0
//   cells   [a b c], which is [a [b c]]
// Printing writes atoms in plain decimal and cells as [a b c], right-nested
// tails flat. Neither walks the noun by native recursion.

#include <expected>
#include <string>
#include <string_view>

#include "vm/mem.h"
#include "vm/noun.h"

namespace nock_tool {

// The noun, or a message saying what is malformed and where.
std::expected<vm::noun::Noun, std::string> parse_noun(vm::mem::NockStack& stack, std::string_view text);

// Appends the noun's text to `out`.
void print_noun(std::string& out, vm::noun::Noun noun);

}  // namespace nock_tool
