#pragma once
// How an evaluation fails. A failure is a value: it carries a crash class and
// the trace collected while the failure unwound (a Hoon list, innermost entry
// first), or the path of a blocked scry.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "vm/noun.h"

namespace vm::interpreter {

// Crash class: the little-endian ASCII bytes of its Hoon term.
enum class Mote : uint32_t {
  Exit = 0x74697865,  // malformed Nock, a failed axis, a bad jet sample
  Fail = 0x6c696166,  // resource limits; a scry blocked inside a scry
  Intr = 0x72746e69,  // cancellation
  Jest = 0x7473656a,  // a test jet that disagrees with its formula
  Meme = 0x656d656d,  // the NockStack ran out of space inside an evaluation
};

// "Exit", "Fail", ...
std::string_view mote_name(Mote mote);
// The crash class as a Hoon term: %exit is the atom 0x74697865.
inline noun::DirectAtom mote_atom(Mote mote) {
  return noun::DirectAtom::new_unchecked(static_cast<uint32_t>(mote));
}

class Error {
 public:
  enum class Kind : uint8_t { ScryBlocked, ScryCrashed, Deterministic, NonDeterministic };

  // A scry handler answered "blocked" for `path`.
  static Error scry_blocked(noun::Noun path) { return Error(Kind::ScryBlocked, Mote::Exit, path); }
  // A scry handler crashed or answered with a malformed product.
  static Error scry_crashed(noun::Noun trace) { return Error(Kind::ScryCrashed, Mote::Exit, trace); }
  // A crash that recurs on the same input.
  static Error deterministic(Mote mote, noun::Noun trace) {
    return Error(Kind::Deterministic, mote, trace);
  }
  // A crash that depends on circumstances: cancellation, limits, a test jet.
  static Error non_deterministic(Mote mote, noun::Noun trace) {
    return Error(Kind::NonDeterministic, mote, trace);
  }

  Kind kind() const { return kind_; }
  // The crash class; meaningful for Deterministic and NonDeterministic only.
  Mote mote() const { return mote_; }
  // The path of ScryBlocked, the trace of every other kind.
  noun::Noun noun() const { return noun_; }
  Error with_noun(noun::Noun noun) const { return Error(kind_, mote_, noun); }

  bool has_mote() const { return kind_ == Kind::Deterministic || kind_ == Kind::NonDeterministic; }
  // Same kind, same class and the very same noun word.
  bool operator==(const Error& other) const {
    return kind_ == other.kind_ && mote_ == other.mote_ && noun_.is_same(other.noun_);
  }

 private:
  Error(Kind kind, Mote mote, noun::Noun noun) : kind_(kind), mote_(mote), noun_(noun) {}
  Kind kind_;
  Mote mote_;
  noun::Noun noun_;
};

// The failure of malformed Nock, a failed axis or a bad sample: a
// deterministic %exit with an empty trace.
inline Error exit_error() { return Error::deterministic(Mote::Exit, noun::D(0)); }

// "ScryBlocked", "ScryCrashed", "Deterministic", "NonDeterministic".
std::string_view kind_name(Error::Kind kind);
// Tuple form: Deterministic(Exit, 0), ScryCrashed([1, 2]). The alternate form
// puts each field on its own indented line followed by a comma.
std::string debug_string(const Error& error, bool alternate = false);
std::ostream& operator<<(std::ostream& out, Mote mote);
std::ostream& operator<<(std::ostream& out, const Error& error);

}  // namespace vm::interpreter
