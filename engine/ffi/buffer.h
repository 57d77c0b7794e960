#pragma once
// Buffers handed out through the C interface: malloc'd at exactly the output's
// length (an empty output still gets a buffer of its own, of one byte, so that
// every handed-out pointer is distinct and releasable) and released with free.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

namespace ffi::buffer {

// A malloc'd copy of `items`, or null when the allocation fails.
template <class T>
T* copy_out(std::span<const T> items) {
  const size_t bytes = items.size_bytes() == 0 ? 1 : items.size_bytes();
  auto* copy = static_cast<T*>(std::malloc(bytes));
  if (copy != nullptr && !items.empty()) std::memcpy(copy, items.data(), items.size_bytes());
  return copy;
}

void release(void* buffer);

// A count returned as an int32_t status must stay positive: larger outputs are
// refused with the function's failure code.
std::optional<int32_t> as_status_count(uint64_t count);

}  // namespace ffi::buffer
