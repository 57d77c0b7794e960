/*
 * Draws random nonces, printing each Belt to standard output, and parses the kernel's effects
 * after a candidate poke into a MiningResult. It also renders mining data and errors for
 * diagnostics. parse_mine_result expects a list whose first item is a cell headed by the
 * mine-result tag, and splits that item's body on a flag. A flag of 0 means a block was found and
 * yields both a jammed poke and a jammed nonce; any other flag yields only the jammed payload as
 * the nonce.
 */
#include "ffi/protocol.h"

#include <cstdio>
#include <string>

#include "ffi/nonce.h"
#include "vm_crypto/random.h"
#include "ffi/slab.h"
#include "vm/debug.h"
#include "vm/log.h"

namespace ffi::protocol {

namespace {

using nockhost::noun::slab::NockJammer;
using vm::noun::Noun;
using vm::log::Level;

constexpr std::string_view kTarget = "ffi::protocol";
// "mine-result" and "poke" as atoms, first letter in the low byte.
constexpr uint64_t kMineResultLow = 0x7365722d656e696dULL;  // "mine-res"
constexpr uint64_t kMineResultHigh = 0x746c75ULL;           // "ult"
constexpr uint64_t kPokeTag = 0x656b6f70ULL;

// The tag spans two 64-bit words, so a direct atom can never match it. Both words are compared
// exactly.
bool is_mine_result(Noun tag) {
  if (!tag.is_indirect()) return false;
  const auto words = tag.as_indirect_unchecked().as_slice();
  return words.size() == 2 && words[0] == kMineResultLow && words[1] == kMineResultHigh;
}

std::expected<MiningResult, std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

}  // namespace

uint64_t random_belt(uint64_t raw) {
  const uint64_t belt = nonce::belt_from_raw(raw);
  std::printf("random: %llu\n", static_cast<unsigned long long>(belt));
  return belt;
}

uint64_t random_belt() { return random_belt(vm_crypto::random::next_u64()); }

NounSlab random_nonce_noun() {
  vm::log::emit(Level::Debug, kTarget, "Generate mining random nonce");
  return nonce::build_nonce([] { return random_belt(); });
}

std::expected<MiningResult, std::string> parse_mine_result(NounSlab effects) {
  const Noun list = effects.root();
  // An empty list, the atom 0, is not an error: it yields a default MiningResult with no poke and
  // no nonce.
  if (list.is_same(vm::noun::D(0))) {
    vm::log::emit(Level::Debug, kTarget, "Mining failed - returned 0");
    return MiningResult{};
  }
  if (!list.is_cell()) return fail("not a cell");
  const Noun first = list.as_cell_unchecked().head();
  // A bare poke-tag atom as the first effect is refused with "result check failed".
  if (first.is_same(vm::noun::D(kPokeTag))) return fail("result check failed");
  if (!first.is_cell()) return fail("not a cell");
  const Noun body = first.as_cell_unchecked().tail();
  if (!body.is_cell()) return fail("not a cell");
  if (!is_mine_result(first.as_cell_unchecked().head())) return fail("result check failed");

  const Noun flag = body.as_cell_unchecked().head();
  const Noun payload = body.as_cell_unchecked().tail();
  if (flag.is_same(vm::noun::D(0))) {
    vm::log::emit(Level::Info, kTarget, "Found block!");
    if (!payload.is_cell()) return fail("Invalid result: not a cell");
    // For a found block the payload is [nonce poke]: its head is jammed as the nonce and its tail
    // as the poke.
    return MiningResult{.poke = NockJammer::jam(payload.as_cell_unchecked().tail()),
                        .nonce = NockJammer::jam(payload.as_cell_unchecked().head())};
  }
  vm::log::emit(Level::Debug, kTarget, "didn't find block.");
  // Otherwise the whole payload is jammed as the next nonce, and the empty poke keeps mining_loop
  // stepping.
  return MiningResult{.poke = {}, .nonce = NockJammer::jam(payload)};
}

std::string mining_data_to_string(const MiningData& data) {
  return "block_header " + slab::slab_to_base64(data.block_header) + "\n version " + slab::slab_to_base64(data.version) +
         "\n target " + slab::slab_to_base64(data.target) + "\n pow_len " + std::to_string(data.pow_len);
}

// The error holds either ErrorInfo or CpuAffinityError, and each is rendered as a named tuple
// around its quoted text.
std::string debug_string(const NockMinerError& error) {
  using vm::debug::Debug;
  if (const auto* info = std::get_if<ErrorInfo>(&error)) return Debug::tuple("ErrorInfo", {Debug::quoted(info->text)}).render();
  return Debug::tuple("CpuAffinityError", {Debug::quoted(std::get<CpuAffinityError>(error).text)}).render();
}

}  // namespace ffi::protocol
