// The mining task payload reader on arbitrary bytes. A payload that reads must
// read the same once written back as the array form.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "ffi/payload.h"

namespace {

std::string json_string(const std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto payload = ffi::payload::decode_mining_payload(std::span(data, size));
  if (!payload) return 0;
  // Rebuilds the payload as a five-element array: job_id, header, version, target, pow_len.
  // Numbers are written bare and strings go through json_string.
  const std::string array = "[" + std::to_string(payload->job_id) + "," + json_string(payload->block_header) + "," +
                            json_string(payload->version) + "," + json_string(payload->target) + "," +
                            std::to_string(payload->pow_len) + "]";
  const auto again = ffi::payload::decode_mining_payload(
      std::span(reinterpret_cast<const uint8_t*>(array.data()), array.size()));
  // The payload must decode again and compare equal field by field.
  if (!again || *again != *payload) std::abort();
  return 0;
}
