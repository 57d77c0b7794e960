/*
 * Readers shared by the prover jets. of takes the sample at axis 6, pair and triple split it into
 * its parts, one_word reads an atom that fits one word, and exit_with logs a debug event before
 * giving BAIL_EXIT.
 */
#include "prover_jets/jets/sample.h"

#include "vm/jets/util.h"
#include "vm/log.h"

namespace prover_jets::jets::sample {

using vm::jets::BAIL_EXIT;
using vm::jets::JetErr;
using vm::noun::Noun;

std::expected<Noun, JetErr> of(Noun subject) { return vm::jets::util::slot(subject, 6); }

std::expected<std::pair<Noun, Noun>, JetErr> pair(Noun subject) {
  const auto whole = of(subject);
  if (!whole) return std::unexpected(whole.error());
  // An atom sample has no halves, so it gives BAIL_EXIT.
  if (!whole->is_cell()) return std::unexpected(BAIL_EXIT);
  const vm::noun::Cell cell = whole->as_cell_unchecked();
  return std::pair{cell.head(), cell.tail()};
}

std::expected<std::array<Noun, 3>, JetErr> triple(Noun subject) {
  const auto whole = of(subject);
  if (!whole) return std::unexpected(whole.error());
  const auto a = vm::jets::util::slot(*whole, 2);
  const auto b = vm::jets::util::slot(*whole, 6);
  const auto c = vm::jets::util::slot(*whole, 7);
  // Any failed slot lookup here becomes BAIL_EXIT, while of passes on the error it got.
  if (!a || !b || !c) return std::unexpected(BAIL_EXIT);
  return std::array{*a, *b, *c};
}

std::optional<uint64_t> one_word(Noun noun) {
  if (noun.is_direct()) return noun.raw();
  if (!noun.is_indirect()) return std::nullopt;
  const vm::noun::IndirectAtom atom = noun.as_indirect_unchecked();
  // An indirect atom of any size other than one word gives none.
  if (atom.size() != 1) return std::nullopt;
  return atom.data()[0];
}

std::unexpected<JetErr> exit_with(std::string_view target, std::string_view message) {
  vm::log::emit(vm::log::Level::Debug, target, message);
  return std::unexpected(BAIL_EXIT);
}

}  // namespace prover_jets::jets::sample
