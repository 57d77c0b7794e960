#pragma once
// The mining task payload: the JSON text with which a caller describes the job
// to mine. Read strictly (RFC 8259) in one pass, as either
//   {"job_id": 7, "block_header": "...", "version": "...", "target": "...", "pow_len": 64}
// with the five keys in any order, each exactly once, other keys skipped whatever
// their value, or the array [7, "...", "...", "...", 64] of the five in that
// order. The unsigned fields are plain digits (no sign, fraction, exponent or
// leading zero) up to 2^64 - 1; the texts are JSON strings, not looked into here.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ffi::payload {

struct NewMiningTaskPayload {
  uint64_t job_id = 0;
  std::string block_header;
  std::string version;
  std::string target;
  uint64_t pow_len = 0;

  bool operator==(const NewMiningTaskPayload&) const = default;
};

// The bytes are read as UTF-8 with ill-formed sequences replaced first. Every
// fault gives nullopt: callers answer all of them alike.
std::optional<NewMiningTaskPayload> decode_mining_payload(std::span<const uint8_t> bytes);

// Diagnostic form: NewMiningTaskPayload { job_id: 7, block_header: "...", ... }.
std::string debug_string(const NewMiningTaskPayload& payload);

}  // namespace ffi::payload
