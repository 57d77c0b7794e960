#pragma once
// What stands on either side of the kernel call of a mining step: the nonce the
// engine draws itself when a call brings none (printing every element it draws),
// the reading of the kernel's answer, and the values and diagnostic texts of a
// step.
//
// The kernel answers a candidate with a list of effects; only the first is read,
// and it must be [%mine-result flag payload]: flag 0 (yes) means a block was
// found and payload is [nonce poke]; any other flag means none was, and payload
// is the next nonce to try.

#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "nockhost/noun/slab.h"

namespace ffi::protocol {

using nockhost::noun::slab::NounSlab;

// The value of one mining step: jam bytes of the proof poke (empty when no block
// was found) and of the nonce the kernel reported (empty when it reported none).
struct MiningResult {
  std::vector<uint8_t> poke;
  std::vector<uint8_t> nonce;
};

// A decoded mining task.
struct MiningData {
  NounSlab block_header;
  NounSlab version;
  NounSlab target;
  uint64_t pow_len = 0;
};

// How a mining step fails. Every failure of a step is ErrorInfo with its text.
struct ErrorInfo {
  std::string text;
};
struct CpuAffinityError {
  std::string text;
};
using NockMinerError = std::variant<ErrorInfo, CpuAffinityError>;

// The raw value reduced to a Belt, printed as the line "random: <value>".
uint64_t random_belt(uint64_t raw);
// The same for the calling thread's next draw.
uint64_t random_belt();

// A nonce of five random_belt draws, five "random: " lines in draw order: the
// first line shows the nonce's last element, the fifth its head.
NounSlab random_nonce_noun();

// Reads the effects of a candidate poke, consuming their slab. No effects at
// all is a success with both fields empty. Fails with "not a cell", "result
// check failed" or "Invalid result: not a cell".
std::expected<MiningResult, std::string> parse_mine_result(NounSlab effects);

// "block_header <text>\n version <text>\n target <text>\n pow_len <n>", the
// nouns as noun text.
std::string mining_data_to_string(const MiningData& data);

// ErrorInfo("result check failed").
std::string debug_string(const NockMinerError& error);

}  // namespace ffi::protocol
