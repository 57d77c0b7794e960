/*
 * Gives each test an interpreter Context whose NockStack has 2^24 words by default and no slots.
 * It adds helpers to build nouns, run formulas and compare results structurally.
 */
#pragma once
// A context for interpreter and jet tests, with a builder for nouns written as
// nested tuples: T(8, T(1, 0), 0, 1) is [8 [1 0] 0 1].

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vm/interpreter.h"
#include "vm/unifying_equality.h"

namespace vm::testing {

class NockFixture : public ::testing::Test {
 protected:
  explicit NockFixture(uint64_t stack_words = uint64_t{1} << 24)
      : context(mem::NockStack(stack_words, 0), nullptr) {}

  static noun::Noun to_noun(noun::Noun noun) { return noun; }
  static noun::Noun to_noun(uint64_t value) { return noun::D(value); }
  // Plain int literals become direct atoms, so T(1, 2) needs no D wrappers.
  static noun::Noun to_noun(int value) { return noun::D(static_cast<uint64_t>(value)); }

  template <class... Parts>
  noun::Noun T(Parts... parts) {
    return noun::Cell::new_tuple(context.stack, {to_noun(parts)...});
  }
  // An atom of any size from its little-endian words.
  noun::Noun big(std::initializer_list<uint64_t> words) {
    auto [atom, data] = noun::IndirectAtom::new_zeroed(context.stack, words.size());
    std::copy(words.begin(), words.end(), data);
    // The words are copied into a zeroed atom first, and normalize_as_atom then gives the atom's
    // normal form.
    return atom.normalize_as_atom();
  }

  interpreter::Result run(noun::Noun subject, noun::Noun formula) {
    return interpreter::interpret(context, subject, formula);
  }

  bool same(noun::Noun a, noun::Noun b) {
    // unifying_equality takes the nouns by pointer. a and b are local copies, so the caller's
    // variables are left untouched.
    return unifying_equality::unifying_equality(context.stack, &a, &b);
  }
  ::testing::AssertionResult equal(noun::Noun actual, noun::Noun expected) {
    // On failure, both nouns are rendered into the assertion message.
    if (same(actual, expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << noun::debug_string(actual) << " != " << noun::debug_string(expected);
  }

  interpreter::Context context;
};

}  // namespace vm::testing
