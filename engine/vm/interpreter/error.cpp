/*
 * Names crash classes and failure kinds for logs, and renders an Error as a tuple titled with its
 * kind through the debug helper.
 */
#include "vm/interpreter/error.h"

#include <vector>

#include "vm/debug.h"

namespace vm::interpreter {

std::string_view mote_name(Mote mote) {
  switch (mote) {
    case Mote::Exit: return "Exit";
    case Mote::Fail: return "Fail";
    case Mote::Intr: return "Intr";
    case Mote::Jest: return "Jest";
    case Mote::Meme: return "Meme";
  }
  // This is reached only for a value outside the enumerators, such as one produced by a cast.
  return "Unknown";
}

std::string_view kind_name(Error::Kind kind) {
  switch (kind) {
    case Error::Kind::ScryBlocked: return "ScryBlocked";
    case Error::Kind::ScryCrashed: return "ScryCrashed";
    case Error::Kind::Deterministic: return "Deterministic";
    case Error::Kind::NonDeterministic: return "NonDeterministic";
  }
  return "Unknown";
}

std::string debug_string(const Error& error, bool alternate) {
  using debug::Debug;
  std::vector<Debug> fields;
  // Only Deterministic and NonDeterministic carry a meaningful mote. Scry kinds therefore print
  // just their noun, as in ScryBlocked([1, 2]) beside Deterministic(Exit, 0).
  if (error.has_mote()) fields.push_back(Debug::leaf(std::string(mote_name(error.mote()))));
  fields.push_back(Debug::leaf(noun::debug_string(error.noun())));
  return Debug::tuple(std::string(kind_name(error.kind())), std::move(fields)).render(alternate);
}

std::ostream& operator<<(std::ostream& out, Mote mote) { return out << mote_name(mote); }

std::ostream& operator<<(std::ostream& out, const Error& error) { return out << debug_string(error); }

}  // namespace vm::interpreter
