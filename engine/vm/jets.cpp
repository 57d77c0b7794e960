/*
 * Turns a jet failure into the evaluation error it carries and renders failures for debugging;
 * converting a Punt panics rather than returning anything.
 */
#include "vm/jets.h"

#include "vm/panic.h"

namespace vm::jets {

interpreter::Error to_error(const JetErr& error) {
  if (error.is_punt()) panic("unhandled JetErr::Punt");
  return error.error();
}

std::string debug_string(const JetErr& error) {
  if (error.is_punt()) return "Punt";
  return "Fail(" + interpreter::debug_string(error.error()) + ")";
}

std::ostream& operator<<(std::ostream& out, const JetErr& error) { return out << debug_string(error); }

}  // namespace vm::jets
