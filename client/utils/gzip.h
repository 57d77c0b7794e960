#pragma once
// gzip compression of HTTP bodies.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace client::utils {

struct GzipResult {
  std::string bytes;  // on failure, what was produced before it
  std::string error;  // empty on success
};

// One gzip member at the default level.
GzipResult GzipCompress(std::string_view data);

// Every member of a gzip stream. Fails on malformed or truncated data and on
// output beyond max_output bytes, so a small hostile body cannot exhaust memory.
std::expected<std::string, std::string> GzipDecompress(std::string_view data, std::size_t max_output);

}  // namespace client::utils
