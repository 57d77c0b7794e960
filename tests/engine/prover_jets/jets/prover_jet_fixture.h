#pragma once
// Calls of prover jets on gates around their samples, with builders for field
// data nouns and a record of the debug events each call emits.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "engine/vm/jets/jet_fixture.h"
#include "prover_jets/form/poly.h"
#include "prover_jets/hand/convert.h"
#include "engine/vm/recording_sink.h"

namespace prover_jets::testing {

inline constexpr uint64_t P = 0xffff'ffff'0000'0001ULL;

// A jet call, its answer and the debug event (target and message) it must
// emit first ("" for none).
struct EventCase {
  const char* name;
  vm::jets::Jet jet;
  vm::noun::Noun sample;
  vm::jets::JetResult expected;
  std::string event;
};

// The word of a mega term of `kind` on `index` to the power `exponent`.
constexpr uint64_t mega_term(uint64_t kind, uint64_t index, uint64_t exponent) {
  return kind | index << 3 | exponent << 13;
}

class ProverJetFixture : public vm::testing::JetFixture {
 protected:
  // Checks the answer and the events of each case.
  void check_events(std::span<const EventCase> cases) {
    for (const EventCase& c : cases) {
      const size_t before = sink.events().size();
      EXPECT_TRUE(gives(call(c.jet, c.sample), c.expected)) << c.name;
      const std::vector<std::string> all = sink.events();
      const std::vector<std::string> emitted(all.begin() + static_cast<std::ptrdiff_t>(before),
                                             all.end());
      const std::vector<std::string> expected_events =
          c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event};
      EXPECT_EQ(emitted, expected_events) << c.name;
    }
  }

  // The atom of one word, direct below 2^63.
  vm::noun::Noun word(uint64_t value) { return big({value}); }
  // A Felt atom: its three coefficients and the top word 1.
  vm::noun::Noun felt(uint64_t c0, uint64_t c1, uint64_t c2) { return big({c0, c1, c2, 1}); }
  // [len dat] of the coefficients, with the top word after them.
  vm::noun::Noun bpoly(std::initializer_list<uint64_t> coefficients) {
    return bpoly(std::span<const uint64_t>(coefficients.begin(), coefficients.size()));
  }
  vm::noun::Noun bpoly(std::span<const uint64_t> coefficients) {
    auto [atom, data] = vm::noun::IndirectAtom::new_zeroed(context.stack, coefficients.size() + 1);
    std::copy(coefficients.begin(), coefficients.end(), data);
    data[coefficients.size()] = 1;
    return T(vm::noun::D(coefficients.size()), atom.normalize_as_atom());
  }
  // [len dat] of Felt coefficients given as c0, c1, c2 triples.
  vm::noun::Noun fpoly(std::initializer_list<uint64_t> words) {
    return fpoly(std::span<const uint64_t>(words.begin(), words.size()));
  }
  vm::noun::Noun fpoly(std::span<const uint64_t> words) {
    auto [atom, data] = vm::noun::IndirectAtom::new_zeroed(context.stack, words.size() + 1);
    std::copy(words.begin(), words.end(), data);
    data[words.size()] = 1;
    return T(vm::noun::D(words.size() / 3), atom.normalize_as_atom());
  }

  // [step [len dat]] of the rows' words.
  vm::noun::Noun mary(uint64_t step, uint64_t len, std::span<const uint64_t> words) {
    auto [atom, data] = vm::noun::IndirectAtom::new_zeroed(context.stack, words.size() + 1);
    std::copy(words.begin(), words.end(), data);
    data[words.size()] = 1;
    return T(vm::noun::D(step), vm::noun::D(len), atom.normalize_as_atom());
  }

  // Field data as nouns and back.
  vm::noun::Noun felt_of(const form::poly::Felt& f) {
    return felt(f[0].value, f[1].value, f[2].value);
  }
  vm::noun::Noun fpoly_of(std::span<const form::poly::Felt> felts) {
    std::vector<uint64_t> words;
    for (const form::poly::Felt& f : felts)
      words.insert(words.end(), {f[0].value, f[1].value, f[2].value});
    return fpoly(words);
  }
  std::vector<form::poly::Felt> felts_in(vm::noun::Noun fpoly_noun) {
    const auto slice = hand::convert::to_fpoly_slice(fpoly_noun).value();
    return {slice.begin(), slice.end()};
  }
  std::vector<form::poly::Belt> belts_in(vm::noun::Noun bpoly_noun) {
    const auto slice = hand::convert::to_bpoly_slice(bpoly_noun).value();
    return {slice.begin(), slice.end()};
  }

  // A Hoon list of one-word atoms.
  vm::noun::Noun word_list(std::span<const uint64_t> words) {
    vm::noun::Noun out = vm::noun::D(0);
    for (size_t i = words.size(); i-- > 0;) out = T(word(words[i]), out);
    return out;
  }

  // Mega polynomials: an entry [key coefficient] of term words, and a map of
  // entries shaped for a walk only (a lookup needs the keys' mug order).
  vm::noun::Noun mega_entry(std::initializer_list<uint64_t> terms, vm::noun::Noun coefficient) {
    return T(bpoly(terms), coefficient);
  }
  vm::noun::Noun mega_poly(std::initializer_list<vm::noun::Noun> entries) {
    vm::noun::Noun map = vm::noun::D(0);
    for (auto it = std::rbegin(entries); it != std::rend(entries); ++it) map = T(*it, map, 0);
    return map;
  }

  // Canonical field values from a fixed sequence (splitmix64), so every run
  // checks the same values.
  uint64_t random_word() {
    seed_ += 0x9e37'79b9'7f4a'7c15ULL;
    uint64_t z = seed_;
    z = (z ^ (z >> 30)) * 0xbf58'476d'1ce4'e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d0'49bb'1331'11ebULL;
    return (z ^ (z >> 31)) % P;
  }
  std::vector<uint64_t> random_words(size_t count) {
    std::vector<uint64_t> out(count);
    for (uint64_t& w : out) w = random_word();
    return out;
  }
  form::poly::Felt random_felt() { return {random_word(), random_word(), random_word()}; }
  std::vector<form::poly::Felt> random_felts(size_t count) {
    std::vector<form::poly::Felt> out(count);
    for (auto& f : out) f = random_felt();
    return out;
  }

  vm::testing::RecordingSink sink;
  uint64_t seed_ = 0;
};

}  // namespace prover_jets::testing
