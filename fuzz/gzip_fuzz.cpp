// gzip inflation of arbitrary bytes, as an HTTP body from the pool arrives.
// What inflates must come back unchanged through deflation and inflation.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "utils/gzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t max_output = size_t{1} << 20;
  const auto inflated = client::utils::GzipDecompress({reinterpret_cast<const char*>(data), size}, max_output);
  if (!inflated) return 0;
  if (inflated->size() > max_output) std::abort();
  const auto deflated = client::utils::GzipCompress(*inflated);
  if (!deflated.error.empty()) std::abort();
  const auto again = client::utils::GzipDecompress(deflated.bytes, max_output);
  if (!again || *again != *inflated) std::abort();
  return 0;
}
