#pragma once
// Jets: native functions that replace Nock arms at Nock 9.
//
// A jet takes the interpreter context and the subject (the core whose arm is
// called, sample at axis 6, context at axis 7) and gives exactly the product the
// arm's formula would give, the failure the formula would give, or Punt to have
// the caller run the formula instead.

#include <expected>
#include <optional>
#include <ostream>
#include <string>

#include "vm/interpreter/error.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace vm::jets {

class JetErr {
 public:
  enum class Kind : unsigned char { Punt, Fail };

  static JetErr punt() { return JetErr(std::nullopt); }
  static JetErr fail(interpreter::Error error) { return JetErr(error); }

  Kind kind() const { return error_ ? Kind::Fail : Kind::Punt; }
  bool is_punt() const { return !error_; }
  // The failure of a Fail.
  const interpreter::Error& error() const { return *error_; }

  bool operator==(const JetErr& other) const = default;

 private:
  explicit JetErr(std::optional<interpreter::Error> error) : error_(error) {}
  std::optional<interpreter::Error> error_;
};

using JetResult = std::expected<noun::Noun, JetErr>;
using Jet = JetResult (*)(interpreter::Context& context, noun::Noun subject);

// Malformed samples: an absent axis, an atom for a cell or the reverse, an
// improper list.
inline const JetErr BAIL_EXIT = JetErr::fail(interpreter::exit_error());
// Resource limits: a bit size of 2^47 bits or more.
inline const JetErr BAIL_FAIL =
    JetErr::fail(interpreter::Error::non_deterministic(interpreter::Mote::Fail, noun::D(0)));

// The evaluation failure a jet failure stands for. A Punt must have been turned
// into running the formula before; converting one is fatal.
interpreter::Error to_error(const JetErr& error);

// "Punt", or "Fail(Deterministic(Exit, 0))".
std::string debug_string(const JetErr& error);
std::ostream& operator<<(std::ostream& out, const JetErr& error);

}  // namespace vm::jets
