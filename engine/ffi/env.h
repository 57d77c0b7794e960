#pragma once
// The engine's environment. NOCK_DEBUG and NOCK_TEST_JETS are read once per
// process, by the first miner created or the first test-jet count asked for;
// later changes of either have no effect. NOCK_MEM_RATIO is read by every
// miner creation, so a change applies to the miners created after it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nockhost/noun/slab.h"

namespace ffi::env {

using nockhost::noun::slab::NounSlab;

// What the once-read variables asked for.
struct EngineEnv {
  // NOCK_DEBUG: the engine's log output is on.
  bool debug = false;
  // NOCK_TEST_JETS as cold-path slabs, or why it could not be read: every
  // miner creation is then refused with that text.
  std::expected<std::vector<NounSlab>, std::string> test_jets;
};

// Whether a NOCK_DEBUG value switches logging on: "1", or "true" in any case.
bool debug_requested(std::optional<std::string_view> value);

// The environment of the two values given (null when unset); installs nothing.
EngineEnv read_engine_env(const char* debug, const char* test_jets);

// The process's environment, read once: the first call installs the engine's
// log output when NOCK_DEBUG asks for it.
const EngineEnv& engine_env();

// Deep copies of the test-jet slabs; callers on several threads take turns.
std::vector<NounSlab> copy_test_jets(const std::vector<NounSlab>& jets);

inline constexpr uint64_t kDefaultMemRatio = 80;

// A NOCK_MEM_RATIO value as a percentage: whole decimal digits after an
// optional "+", from 0 to 100; anything else (unset included) gives 80.
uint64_t parse_mem_ratio(std::optional<std::string_view> value);

// The kernel's NockStack in 64-bit words for a ratio: ratio percent of 2^26,
// rounded down (80 gives 53,687,091).
uint64_t stack_words_for_ratio(uint64_t ratio);

// The ratio NOCK_MEM_RATIO holds now.
uint64_t mem_ratio();

}  // namespace ffi::env
