#include "ffi/buffer.h"

#include <limits>

namespace ffi::buffer {

void release(void* buffer) { std::free(buffer); }

std::optional<int32_t> as_status_count(uint64_t count) {
  if (count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
  return static_cast<int32_t>(count);
}

}  // namespace ffi::buffer
