#pragma once
// Buffers handed out through the C interface: malloc'd at exactly the output's
// length (an empty output still gets a buffer of its own, of one byte, so that
// every handed-out pointer is distinct and releasable) and released with free.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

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

// Copies `bytes` into a caller's buffer of `room` bytes, or, when they do not
// fit, writes nothing and returns false after the line "<what>: the result
// takes <n> bytes, more than the room of <room>" on standard error.
bool write_within(std::span<const uint8_t> bytes, void* out, uint64_t room, std::string_view what);
// The same for a text's characters.
bool write_within(std::string_view text, void* out, uint64_t room, std::string_view what);

// The rooms the header states for the functions that write into a caller's
// buffer, from their input lengths alone: floor(3 * text_len / 4) bytes for
// the jam a text encodes, 4 * ceil(jam_len / 3) for the text of a jam's noun
// (the largest value when that does not fit 64 bits).
uint64_t jam_room(uint64_t text_len);
uint64_t text_room(uint64_t jam_len);

}  // namespace ffi::buffer
