#pragma once
// Hoon's %ud rendering of an atom: unsigned decimal with a '.' before every
// group of three digits counted from the right, except a group that starts the
// number (1234567 gives "1.234.567", 999 gives "999", 0 gives "0").

#include <string>

#include "vm/noun.h"

namespace vm::ud {

std::string render(noun::Atom atom);
// Appends the rendering to `out`.
void append(std::string& out, noun::Atom atom);

}  // namespace vm::ud
