/*
 * Turns a noun's shape into Hoon lists of Belts. The leaf jet collects every atom leaf as one word
 * and fails if any leaf is wider. The Dyck jet walks the tree depth-first with an explicit stack,
 * writing 0 on entering a cell and 1 between its head and its tail.
 */
#include "prover_jets/jets/shape_jets.h"

#include <optional>

#include "prover_jets/hoon_list.h"
#include "vm/interpreter.h"
#include "vm/jets/util.h"

namespace prover_jets::jets::shape_jets {
namespace {

using vm::jets::BAIL_EXIT;

std::vector<form::poly::Belt> as_belts(const std::vector<uint64_t>& words) {
  std::vector<form::poly::Belt> belts;
  belts.reserve(words.size());
  for (const uint64_t word : words) belts.emplace_back(word);
  return belts;
}

}  // namespace

std::expected<void, vm::jets::JetErr> do_leaf_sequence(Noun noun, std::vector<uint64_t>& leaves) {
  // The callback returns false for a leaf wider than one word, and a false overall result gives
  // BAIL_EXIT. Leaves pushed before that point stay in the vector.
  const bool all_one_word = for_each_leaf(noun, [&](vm::noun::Atom leaf) {
    const auto word = leaf.as_u64();
    if (word) leaves.push_back(*word);
    return word.has_value();
  });
  if (!all_one_word) return std::unexpected(BAIL_EXIT);
  return {};
}

JetResult leaf_sequence(vm::mem::NockStack& stack, Noun noun) {
  std::vector<uint64_t> leaves;
  if (auto walked = do_leaf_sequence(noun, leaves); !walked) return std::unexpected(walked.error());
  return hoon_list::vec_to_hoon_list(stack, as_belts(leaves));
}

// The tail, then the marker, then the head are pushed, so the head is popped first. For [1 [2 3]]
// the word is 0 1 0 1, and an atom gives the empty word.
std::vector<uint64_t> dyck_word(Noun noun) {
  // An empty entry is the 1 that closes a cell's head, before its tail.
  std::vector<uint64_t> word;
  std::vector<std::optional<Noun>> pending{noun};
  while (!pending.empty()) {
    const std::optional<Noun> next = pending.back();
    pending.pop_back();
    if (!next) {
      word.push_back(1);
    } else if (next->is_cell()) {
      const vm::noun::Cell cell = next->as_cell_unchecked();
      word.push_back(0);
      pending.push_back(cell.tail());
      pending.push_back(std::nullopt);
      pending.push_back(cell.head());
    }
  }
  return word;
}

JetResult leaf_sequence_jet(Context& context, Noun subject) {
  // The whole sample at axis 6 is the noun that is walked.
  const auto sample = vm::jets::util::slot(subject, 6);
  if (!sample) return std::unexpected(sample.error());
  return leaf_sequence(context.stack, *sample);
}

JetResult dyck_jet(Context& context, Noun subject) {
  const auto sample = vm::jets::util::slot(subject, 6);
  if (!sample) return std::unexpected(sample.error());
  return hoon_list::vec_to_hoon_list(context.stack, as_belts(dyck_word(*sample)));
}

}  // namespace prover_jets::jets::shape_jets
