/*
 * Tip5 hashing jets built on the form::math::tip5 permutation. Each hash either absorbs padded
 * ten-word blocks into a zero state (absorb_varlen) or permutes one ten-word block with a capacity
 * of Montgomery ones (hash_fixed), and digest_of brings the first five state words back out of
 * Montgomery form. Noun hashes feed the leaf count, leaves and Dyck word from shape_jets into the
 * variable-length hash. hash_hashable walks tagged structures with explicit stacks of steps and
 * digests, combining child digests with those two primitives. The jet entry points read their
 * sample at slot 6 (montiply at 12 and 13) and return digests as a tuple or as a list.
 */
#include "prover_jets/jets/tip5_jets.h"

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

#include "prover_jets/hoon_list.h"
#include "prover_jets/jets/kinds.h"
#include "prover_jets/jets/shape_jets.h"
#include "vm/bigint.h"
#include "vm/interpreter.h"
#include "vm/jets/util.h"

namespace prover_jets::jets::tip5_jets {
namespace {

namespace tip5 = form::math::tip5;
using form::poly::Belt;
using vm::jets::BAIL_EXIT;
using vm::jets::BAIL_FAIL;
using vm::jets::JetErr;
using vm::jets::util::read;

// Hashable tags: the cords' first letters are their atoms' lowest bytes.
constexpr uint64_t LEAF = 0x6661656c;
constexpr uint64_t HASH = 0x68736168;
constexpr uint64_t LIST = 0x7473696c;
constexpr uint64_t MARY = 0x7972616d;

Digest digest_of(const State& state) {
  Digest digest;
  // Only the first DIGEST_LENGTH state words are read; the rest of the state is dropped.
  for (size_t i = 0; i < digest.size(); ++i) digest[i] = tip5::mont_reduction(state[i]);
  return digest;
}

Noun digest_list(vm::mem::NockStack& stack, const Digest& digest) { return word_list(stack, digest); }

// The fixed-length hash of words that must number exactly ten.
std::expected<Digest, JetErr> hash_ten(std::span<const uint64_t> words) {
  // The words come from Belt lists or leaf walks of any length, so the fixed-extent span is formed
  // only after this count check.
  if (words.size() != tip5::RATE) return std::unexpected(BAIL_EXIT);
  return hash_fixed(words.first<tip5::RATE>());
}

// The leaves of a noun; BAIL_EXIT for a wide atom among them.
std::expected<std::vector<uint64_t>, JetErr> leaves_of(Noun noun) {
  std::vector<uint64_t> leaves;
  // A failed walk may leave some leaves in the vector; only its error is passed on.
  if (auto walked = shape_jets::do_leaf_sequence(noun, leaves); !walked) {
    return std::unexpected(walked.error());
  }
  return leaves;
}

// The sample's words through `words_of`, hashed by `hash`, written by `write`.
template <class WordsOf, class Hash, class Write>
JetResult hash_sample(Context& context, Noun subject, WordsOf words_of, Hash hash, Write write) {
  // The sample is slot 6 of the subject. A failure from words_of or from hash is returned before
  // write runs.
  const auto read_sample = read<as::Noun>(subject, {6});
  if (!read_sample) return std::unexpected(read_sample.error());
  const auto [sample] = *read_sample;
  const auto words = words_of(sample);
  if (!words) return std::unexpected(words.error());
  const auto digest = hash(*words);
  if (!digest) return std::unexpected(digest.error());
  return write(context.stack, *digest);
}

std::expected<Digest, JetErr> varlen(const std::vector<uint64_t>& words) {
  return absorb_varlen(words);
}

// One step of the walk of a hashable: a hashable to hash, or the joining of
// the digests its parts left on the value stack.
struct Visit {
  Noun hashable;
};
// Pops two digests, tail on top, and hashes them as one cell with ten leaves.
struct JoinPair {};
struct JoinList {
  // The number of most recent digests on the value stack that the list joins.
  size_t count;
};
using Step = std::variant<Visit, JoinPair, JoinList>;

// [%mary [step [len dat]]]: the words of dat in row order hashed, then that
// digest bound to the hashes of len and step as nested pairs.
JetResult hash_mary(vm::mem::NockStack& stack, Noun mary) {
  const auto step = vm::jets::util::slot(mary, 2);
  const auto len = vm::jets::util::slot(mary, 6);
  const auto dat = vm::jets::util::slot(mary, 7);
  // Slots 2, 6 and 7 of the tail are step, len and dat, and all three must be atoms.
  if (!step || !len || !dat || !step->is_atom() || !len->is_atom() || !dat->is_atom()) {
    return std::unexpected(BAIL_EXIT);
  }
  const auto step_word = as::Word::from(*step);
  const auto len_word = as::Word::from(*len);
  if (!step_word || !len_word) return std::unexpected(BAIL_EXIT);
  // The matrix is read as one row of step·len words, which the data must hold.
  const unsigned __int128 count = static_cast<unsigned __int128>(*step_word) * *len_word;
  const vm::noun::Atom data = dat->as_atom_unchecked();
  // The product is taken in 128 bits so two large words cannot wrap. A count of 2^32 or more, or
  // one beyond the atom's words, fails. For example, step 3 and len 4 need at least 12 words in
  // dat.
  if (count >= (uint64_t{1} << 32) || count > data.size()) return std::unexpected(BAIL_EXIT);
  const uint64_t direct = data.as_noun().raw();
  // A direct atom has no word buffer of its own, so its raw value is read through a local copy.
  const uint64_t* words = data.is_direct() ? &direct : data.as_noun().as_indirect_unchecked().data();
  const Digest rows = absorb_varlen({words, static_cast<size_t>(count)});
  // len and step are single one-word atoms, so each hashed sequence is the leaf count 1, the
  // value, and an empty Dyck word.
  const auto len_hash = hash_noun_varlen(stack, *len);
  const auto step_hash = hash_noun_varlen(stack, *step);
  if (!len_hash || !step_hash) return std::unexpected(BAIL_EXIT);
  // Each cell pairs a five-atom digest with another five atoms, giving hash_ten_cell its ten
  // leaves: [len-hash rows] first, then [step-hash inner].
  const auto inner = hash_ten_cell(stack, vm::noun::Cell::new_(stack, *len_hash,
                                                                digest_to_noundigest(stack, rows)));
  if (!inner) return inner;
  return hash_ten_cell(stack, vm::noun::Cell::new_(stack, *step_hash, *inner));
}

}  // namespace

std::expected<State, JetErr> hoon_list_to_sponge(Noun list) {
  // A bare atom, ~ included, is refused before the walk. After that, any atom tail ends the list.
  if (!list.is_cell()) return std::unexpected(BAIL_EXIT);
  State state;
  size_t count = 0;
  for (Noun rest = list; rest.is_cell(); rest = rest.as_cell_unchecked().tail()) {
    const auto word = as::Word::from(rest.as_cell_unchecked().head());
    // An item wider than one word, or one past the state's size, fails here, before anything could
    // be written past the array.
    if (!word || count == state.size()) return std::unexpected(BAIL_EXIT);
    state[count++] = *word;
  }
  if (count != state.size()) return std::unexpected(BAIL_EXIT);
  return state;
}

Noun word_list(vm::mem::NockStack& stack, std::span<const uint64_t> words) {
  std::vector<Belt> belts(words.begin(), words.end());
  return hoon_list::vec_to_hoon_list(stack, belts);
}

std::expected<std::vector<uint64_t>, JetErr> belt_words(Noun list) {
  const auto belts = hoon_list::hoon_list_to_vecbelt(list);
  if (!belts) return std::unexpected(belts.error());
  std::vector<uint64_t> words(belts->size());
  std::transform(belts->begin(), belts->end(), words.begin(), [](Belt b) { return b.value; });
  return words;
}

void absorb(State& state, std::span<const uint64_t> words) {
  // There is always one block more than the whole blocks, so the padding 1 always fits. Three
  // words give one block, [w0 w1 w2 1 0 0 0 0 0 0]. Ten words give two blocks, the second being [1
  // 0 0 0 0 0 0 0 0 0].
  const size_t blocks = words.size() / tip5::RATE + 1;
  for (size_t block = 0; block < blocks; ++block) {
    for (size_t i = 0; i < tip5::RATE; ++i) {
      const size_t at = block * tip5::RATE + i;
      // Past the input, the first position gets 1 (the value of the comparison) and every later
      // position gets 0.
      const uint64_t word = at < words.size() ? words[at] : at == words.size();
      // The rate words are replaced, not added to. The capacity words carry over from block to
      // block.
      state[i] = tip5::montify(word);
    }
    tip5::permute(state);
  }
}

Digest absorb_varlen(std::span<const uint64_t> words) {
  // Value-initialised, so every word of the state, capacity included, starts at zero.
  State state{};
  absorb(state, words);
  return digest_of(state);
}

Digest hash_fixed(std::span<const uint64_t, tip5::RATE> words) {
  State state;
  std::transform(words.begin(), words.end(), state.begin(), tip5::montify);
  // The capacity beyond the ten rate words starts at one in Montgomery form. This is what sets
  // hash_fixed apart from absorb_varlen of the same ten words.
  std::fill(state.begin() + tip5::RATE, state.end(), tip5::MONTGOMERY_ONE);
  tip5::permute(state);
  return digest_of(state);
}

Noun digest_to_noundigest(vm::mem::NockStack& stack, const Digest& digest) {
  std::array<Noun, tip5::DIGEST_LENGTH> atoms;
  for (size_t i = 0; i < atoms.size(); ++i) {
    atoms[i] = vm::noun::Atom::new_from_u64(stack, digest[i]);
  }
  return vm::noun::Cell::new_tuple(stack, atoms);
}

JetResult hash_belts_list(vm::mem::NockStack& stack, Noun list) {
  const auto words = belt_words(list);
  if (!words) return std::unexpected(words.error());
  return digest_to_noundigest(stack, absorb_varlen(*words));
}

JetResult hash_pairs(vm::mem::NockStack& stack, Noun list) {
  const auto items = hoon_list::hoon_list_to_vecnoun(list);
  if (!items) return std::unexpected(items.error());
  // An empty list fails outright; an odd count punts instead.
  if (items->empty()) return std::unexpected(BAIL_EXIT);
  // An unpaired last item has no settled hash: the arm's formula decides.
  if (items->size() % 2 != 0) return std::unexpected(JetErr::punt());
  std::vector<Noun> digests;
  digests.reserve(items->size() / 2);
  for (size_t i = 0; i < items->size(); i += 2) {
    // Both halves are read before either error is checked. Their joined words must number exactly
    // ten: halves of 5 and 5, or 3 and 7, pass, while 5 and 6 fail.
    auto words = belt_words((*items)[i]);
    const auto second = belt_words((*items)[i + 1]);
    if (!words) return std::unexpected(words.error());
    if (!second) return std::unexpected(second.error());
    words->insert(words->end(), second->begin(), second->end());
    const auto digest = hash_ten(*words);
    if (!digest) return std::unexpected(digest.error());
    // Each pair's digest is output as the list [a b c d e ~], not as a tuple.
    digests.push_back(digest_list(stack, *digest));
  }
  return hoon_list::vecnoun_to_hoon_list(stack, digests);
}

JetResult hash_ten_cell(vm::mem::NockStack& stack, Noun noun) {
  // Any shape with ten one-word leaves qualifies, for example [[a b c d e] f g h i j].
  const auto leaves = leaves_of(noun);
  if (!leaves) return std::unexpected(leaves.error());
  const auto digest = hash_ten(*leaves);
  if (!digest) return std::unexpected(digest.error());
  return digest_to_noundigest(stack, *digest);
}

JetResult hash_noun_varlen(vm::mem::NockStack& stack, Noun noun) {
  const auto leaves = leaves_of(noun);
  if (!leaves) return std::unexpected(leaves.error());
  // For [1 2], the leaves are 1 and 2 and the Dyck word is 0 1. The absorbed sequence is 2 1 2 0
  // 1, padded with a 1 and four 0s into a single block.
  const std::vector<uint64_t> dyck = shape_jets::dyck_word(noun);
  std::vector<uint64_t> sequence;
  sequence.reserve(1 + leaves->size() + dyck.size());
  sequence.push_back(leaves->size());
  sequence.insert(sequence.end(), leaves->begin(), leaves->end());
  sequence.insert(sequence.end(), dyck.begin(), dyck.end());
  return digest_to_noundigest(stack, absorb_varlen(sequence));
}

JetResult hash_hashable(vm::mem::NockStack& stack, Noun hashable) {
  std::vector<Step> steps{Visit{hashable}};
  std::vector<Noun> digests;
  // Appends a successful digest to the value stack, or passes the failure on.
  const auto push = [&](JetResult digest) -> std::expected<void, JetErr> {
    if (!digest) return std::unexpected(digest.error());
    digests.push_back(*digest);
    return {};
  };
  while (!steps.empty()) {
    const Step step = steps.back();
    steps.pop_back();
    std::expected<void, JetErr> done;
    if (const auto* join = std::get_if<JoinList>(&step)) {
      // The last count digests are already in item order, because the items were visited first to
      // last.
      const auto first = digests.end() - static_cast<std::ptrdiff_t>(join->count);
      const Noun list = hoon_list::vecnoun_to_hoon_list(stack, std::span<const Noun>(first, digests.end()));
      digests.erase(first, digests.end());
      done = push(hash_noun_varlen(stack, list));
    } else if (std::holds_alternative<JoinPair>(step)) {
      // The tail's digest was pushed last, so it is popped first.
      const Noun tail = digests.back();
      digests.pop_back();
      const Noun head = digests.back();
      digests.pop_back();
      done = push(hash_ten_cell(stack, vm::noun::Cell::new_(stack, head, tail)));
    } else {
      const Noun noun = std::get<Visit>(step).hashable;
      // Every hashable must be a cell; an atom at any depth fails the whole walk.
      if (!noun.is_cell()) return std::unexpected(BAIL_EXIT);
      const vm::noun::Cell cell = noun.as_cell_unchecked();
      const Noun head = cell.head();
      const Noun tail = cell.tail();
      // A head that is not direct, such as a cell, marks a pair of hashables rather than a tag.
      if (!head.is_direct()) {
        // These are pushed in reverse, so the head is visited first and its digest lies beneath
        // the tail's when JoinPair runs.
        steps.push_back(JoinPair{});
        steps.push_back(Visit{tail});
        steps.push_back(Visit{head});
      } else if (head.raw() == LEAF) {
        done = push(hash_noun_varlen(stack, tail));
      } else if (head.raw() == HASH) {
        // A %hash digest is taken as given, with no check of its shape.
        digests.push_back(tail);
      } else if (head.raw() == LIST) {
        if (!tail.is_cell()) {
          // An empty %list hashes as the atom 0, that is, the sequence 1 0: one leaf and an empty
          // Dyck word.
          done = push(hash_noun_varlen(stack, vm::noun::D(0)));
          continue;
        }
        std::vector<Noun> items;
        for (Noun rest = tail; rest.is_cell(); rest = rest.as_cell_unchecked().tail()) {
          items.push_back(rest.as_cell_unchecked().head());
        }
        steps.push_back(JoinList{items.size()});
        // Pushed last to first, so the first item is visited first.
        for (auto item = items.rbegin(); item != items.rend(); ++item) steps.push_back(Visit{*item});
      } else if (head.raw() == MARY) {
        done = push(hash_mary(stack, tail));
      } else {
        return std::unexpected(BAIL_EXIT);
      }
    }
    if (!done) return std::unexpected(done.error());
  }
  // The walk leaves a single digest for the whole hashable.
  return digests.back();
}

JetResult montify_jet(Context& context, Noun subject) {
  const auto read_sample = read<as::Noun>(subject, {6});
  if (!read_sample) return std::unexpected(read_sample.error());
  const auto [sample] = *read_sample;
  const auto x = as::Word::from(sample);
  // An atom wider than one word fails.
  if (!x) return std::unexpected(BAIL_EXIT);
  return vm::noun::Atom::new_from_u64(context.stack, tip5::montify(*x));
}

JetResult montiply_jet(Context& context, Noun subject) {
  // Slots 12 and 13 are the head and tail of the sample at 6.
  const auto operands = read<as::Noun, as::Noun>(subject, {12, 13});
  if (!operands) return std::unexpected(operands.error());
  const auto a = as::Word::from(std::get<0>(*operands));
  const auto b = as::Word::from(std::get<1>(*operands));
  if (!a || !b) return std::unexpected(BAIL_EXIT);
  const unsigned __int128 product = static_cast<unsigned __int128>(*a) * *b;
  // The product must lie below MONTGOMERY_BOUND, the input range of mont_reduction; a larger
  // product fails instead of being reduced.
  if (product >= tip5::MONTGOMERY_BOUND) return std::unexpected(BAIL_EXIT);
  return vm::noun::Atom::new_from_u64(context.stack, tip5::mont_reduction(product));
}

JetResult mont_reduction_jet(Context& context, Noun subject) {
  const auto read_sample = read<as::Noun>(subject, {6});
  if (!read_sample) return std::unexpected(read_sample.error());
  const auto [sample] = *read_sample;
  if (!sample.is_atom()) return std::unexpected(BAIL_EXIT);
  // The atom may be up to two words long; first is the low word and second the high.
  const auto words = sample.as_atom_unchecked().as_u64_pair();
  if (!words) return std::unexpected(BAIL_EXIT);
  const unsigned __int128 x = (static_cast<unsigned __int128>(words->second) << 64) | words->first;
  if (x >= tip5::MONTGOMERY_BOUND) return std::unexpected(BAIL_EXIT);
  return vm::noun::Atom::new_from_u64(context.stack, tip5::mont_reduction(x));
}

JetResult permutation_jet(Context& context, Noun subject) {
  const auto read_sample = read<as::Noun>(subject, {6});
  if (!read_sample) return std::unexpected(read_sample.error());
  const auto [sample] = *read_sample;
  auto state = hoon_list_to_sponge(sample);
  if (!state) return std::unexpected(state.error());
  // The words are permuted exactly as stored, with no Montgomery conversion in or out.
  tip5::permute(*state);
  return word_list(context.stack, *state);
}

JetResult hash_varlen_jet(Context& context, Noun subject) {
  // This computes the same hash as hash_belts_list_jet. Only the output differs: a list here, a
  // tuple there.
  return hash_sample(context, subject, belt_words, varlen, digest_list);
}

JetResult hash_belts_list_jet(Context& context, Noun subject) {
  return hash_sample(context, subject, belt_words, varlen, digest_to_noundigest);
}

JetResult hash_10_jet(Context& context, Noun subject) {
  // The list must hold exactly ten Belts, or hash_ten returns BAIL_EXIT.
  return hash_sample(context, subject, belt_words, hash_ten, digest_list);
}

JetResult hash_pairs_jet(Context& context, Noun subject) {
  const auto read_sample = read<as::Noun>(subject, {6});
  if (!read_sample) return std::unexpected(read_sample.error());
  const auto [sample] = *read_sample;
  return hash_pairs(context.stack, sample);
}

JetResult hash_ten_cell_jet(Context& context, Noun subject) {
  const auto read_sample = read<as::Noun>(subject, {6});
  if (!read_sample) return std::unexpected(read_sample.error());
  const auto [sample] = *read_sample;
  return hash_ten_cell(context.stack, sample);
}

JetResult hash_noun_varlen_jet(Context& context, Noun subject) {
  const auto read_sample = read<as::Noun>(subject, {6});
  if (!read_sample) return std::unexpected(read_sample.error());
  const auto [sample] = *read_sample;
  return hash_noun_varlen(context.stack, sample);
}

JetResult hash_hashable_jet(Context& context, Noun subject) {
  const auto read_sample = read<as::Noun>(subject, {6});
  if (!read_sample) return std::unexpected(read_sample.error());
  const auto [sample] = *read_sample;
  return hash_hashable(context.stack, sample);
}

// a + b·p + c·p^2 + d·p^3 + e·p^4 exactly, by Horner's rule from e.
JetResult digest_to_atom_jet(Context& context, Noun subject) {
  const auto read_sample = read<as::Noun>(subject, {6});
  if (!read_sample) return std::unexpected(read_sample.error());
  const auto [sample] = *read_sample;
  std::array<vm::noun::Atom, tip5::DIGEST_LENGTH> parts{vm::noun::D(0), vm::noun::D(0),
                                                         vm::noun::D(0), vm::noun::D(0),
                                                         vm::noun::D(0)};
  // The parts' total word count, which sizes the room check below.
  uint64_t words = 0;
  Noun rest = sample;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    // The first four parts are heads of cells, and the fifth is the final tail itself, so [a b c d
    // e] is read without a trailing ~.
    if (!last && !rest.is_cell()) return std::unexpected(BAIL_EXIT);
    const Noun part = last ? rest : rest.as_cell_unchecked().head();
    if (!part.is_atom()) return std::unexpected(BAIL_EXIT);
    parts[i] = part.as_atom_unchecked();
    words += parts[i].size();
    if (!last) rest = rest.as_cell_unchecked().tail();
  }
  // Each step's product and sum live in the frame: room for a few times the
  // result, which has at most the parts' words plus five.
  if (!vm::jets::util::has_room(context.stack, 8 * (words + tip5::DIGEST_LENGTH))) {
    return std::unexpected(BAIL_FAIL);
  }
  vm::mem::NockStack& stack = context.stack;
  vm::bigint::BigUint value = vm::bigint::atom_as_bigint(stack, parts.back());
  // The loop runs with i = 3, 2, 1, 0. For [1 2 0 0 0] the value goes 0, 0, 0, 2, and ends at 2p +
  // 1.
  for (size_t i = parts.size() - 1; i-- > 0;) {
    value = vm::bigint::mul(stack, std::move(value), vm::bigint::BigUint(form::poly::P));
    value = vm::bigint::add(stack, std::move(value), vm::bigint::atom_as_bigint(stack, parts[i]));
  }
  return vm::bigint::atom_from_bigint(stack, value);
}

}  // namespace prover_jets::jets::tip5_jets
