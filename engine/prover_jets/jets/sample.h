#pragma once
// Reading the samples of the prover jets: the sample at axis 6 of the subject,
// the two halves of a pair, Belt operands of one word, and the debug event a
// jet emits before it fails.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>

#include "vm/jets.h"
#include "vm/noun.h"

namespace prover_jets::jets::sample {

// Axis 6 of the subject, or BAIL_EXIT.
std::expected<vm::noun::Noun, vm::jets::JetErr> of(vm::noun::Noun subject);

// Axes 2 and 3 of the sample, or BAIL_EXIT.
std::expected<std::pair<vm::noun::Noun, vm::noun::Noun>, vm::jets::JetErr> pair(
    vm::noun::Noun subject);

// Axes 2, 6 and 7 of the sample: the parts of [a b c], or BAIL_EXIT.
std::expected<std::array<vm::noun::Noun, 3>, vm::jets::JetErr> triple(vm::noun::Noun subject);

// The word of a direct atom or of a one-word indirect atom; none for a cell or
// a wider atom.
std::optional<uint64_t> one_word(vm::noun::Noun noun);

// Emits `message` at debug level under `target` and gives BAIL_EXIT.
std::unexpected<vm::jets::JetErr> exit_with(std::string_view target, std::string_view message);

}  // namespace prover_jets::jets::sample
