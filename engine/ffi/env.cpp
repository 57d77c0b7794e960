/*
 * Reads the engine's settings from the environment. NOCK_DEBUG and NOCK_TEST_JETS are read once
 * per process through engine_env, which also starts tracing when debugging is asked for.
 * NOCK_MEM_RATIO is read afresh on each mem_ratio call. An unset or non-UTF-8 variable counts as
 * absent.
 */
#include "ffi/env.h"

#include <charconv>
#include <cstdlib>
#include <mutex>
#include <span>

#include "ffi/utf8.h"
#include "nockhost/kernel/boot/logging.h"
#include "nockhost/kernel/boot/test_jets.h"

namespace ffi::env {
namespace {

// A set variable's value when it is UTF-8; none otherwise.
std::optional<std::string_view> utf8_value(const char* value) {
  if (value == nullptr) return std::nullopt;
  const std::string_view text(value);
  if (!utf8::is_valid(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))) return std::nullopt;
  return text;
}

// Only ASCII A to Z is folded, and lower must already be lowercase.
bool equals_lowered(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

// True for "1" or "true" in any letter case; "yes" or "0" do not count.
bool debug_requested(std::optional<std::string_view> value) {
  return value && (*value == "1" || equals_lowered(*value, "true"));
}

EngineEnv read_engine_env(const char* debug, const char* test_jets) {
  return EngineEnv{debug_requested(utf8_value(debug)),
                   nockhost::kernel::boot::parse_test_jets(utf8_value(test_jets).value_or(""))};
}

const EngineEnv& engine_env() {
  // Built on the first call only, and tracing starts inside it before any caller sees the
  // settings.
  static const EngineEnv env = [] {
    EngineEnv read = read_engine_env(std::getenv("NOCK_DEBUG"), std::getenv("NOCK_TEST_JETS"));
    if (read.debug) nockhost::kernel::boot::init_default_tracing(nockhost::kernel::boot::BootOptions{});
    return read;
  }();
  return env;
}

std::vector<NounSlab> copy_test_jets(const std::vector<NounSlab>& jets) {
  // The process's one parsed list is the source of every miner's copy, and
  // a copy writes into its source while it runs: miners made at once take turns.
  static std::mutex copying;
  const std::lock_guard lock(copying);
  std::vector<NounSlab> copies;
  copies.reserve(jets.size());
  for (const NounSlab& jet : jets) {
    copies.emplace_back().copy_into(jet.root());
  }
  return copies;
}

uint64_t parse_mem_ratio(std::optional<std::string_view> value) {
  if (!value) return kDefaultMemRatio;
  // One leading '+' is allowed. Any other non-digit, an empty text, a value overflowing 64 bits or
  // one above 100 gives kDefaultMemRatio.
  const std::string_view digits = value->starts_with('+') ? value->substr(1) : *value;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return kDefaultMemRatio;
  uint64_t ratio = 0;
  if (std::from_chars(digits.data(), digits.data() + digits.size(), ratio).ec != std::errc()) return kDefaultMemRatio;
  return ratio > 100 ? kDefaultMemRatio : ratio;
}

// The ratio is a percentage of 2^26 words: 50 gives 33554432, and 100 gives the full 67108864.
uint64_t stack_words_for_ratio(uint64_t ratio) { return ratio * (uint64_t{1} << 26) / 100; }

uint64_t mem_ratio() {
  const char* value = std::getenv("NOCK_MEM_RATIO");
  return parse_mem_ratio(value ? std::optional<std::string_view>(value) : std::nullopt);
}

}  // namespace ffi::env
