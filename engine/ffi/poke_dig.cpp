/*
 * Cues a jammed proof poke into a slab and walks down its tails, checking that each of four levels
 * is a cell. It returns the head of the fourth level as a new slab, and at debug level logs that
 * slab and the time taken.
 */
#include "ffi/poke_dig.h"

#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "ffi/slab.h"
#include "vm/log.h"

namespace ffi::poke_dig {

namespace {

using nockhost::noun::slab::NockJammer;
using vm::noun::Noun;

// The four levels along the tails, by the names diagnostics give them.
constexpr std::array<std::string_view, 4> kLevels = {"poke", "pow_cell", "prf_dig_cell", "dig_header_cell"};

void debug(const std::string& message) { vm::log::emit(vm::log::Level::Debug, "ffi::poke_dig", message); }

}  // namespace

std::expected<NounSlab, Failure> extract_dig(std::span<const uint8_t> bytes) {
  NounSlab poke;
  const auto root = NockJammer::cue(poke, bytes);
  if (!root) {
    return std::unexpected(Failure{Failure::Kind::NotAJam, std::string(nockhost::noun::slab::cue_error_text(root.error()))});
  }
  // The clock starts after the cue, so the logged time covers the walk, the copy and the dig's
  // base64 rendering.
  const auto started = std::chrono::steady_clock::now();

  Noun level = *root;
  // Checks four levels but takes only three tails. [x [y [prf [dig rest]]]] yields dig, while [x
  // [y prf]] with an atom prf fails with "prf_dig_cell is not a cell: NotCell".
  for (size_t depth = 0; depth < kLevels.size(); ++depth) {
    if (!level.is_cell()) {
      return std::unexpected(Failure{Failure::Kind::BadShape, std::string(kLevels[depth]) + " is not a cell: NotCell"});
    }
    if (depth + 1 < kLevels.size()) level = level.as_cell_unchecked().tail();
  }
  NounSlab dig = NounSlab::of(level.as_cell_unchecked().head());

  if (vm::log::enabled(vm::log::Level::Debug)) {
    debug("dig: " + slab::slab_to_base64(dig));
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
    debug("parse_poke_dig time: " + std::to_string(elapsed.count()) + "ms");
  }
  return dig;
}

}  // namespace ffi::poke_dig
