/*
 * Frees handed-out buffers, narrows counts to int32_t statuses, copies into caller buffers with a
 * bound check, and computes each output's room.
 */
#include "ffi/buffer.h"

#include <cstdio>
#include <limits>

namespace ffi::buffer {

void release(void* buffer) { std::free(buffer); }

std::optional<int32_t> as_status_count(uint64_t count) {
  if (count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
  return static_cast<int32_t>(count);
}

bool write_within(std::span<const uint8_t> bytes, void* out, uint64_t room, std::string_view what) {
  if (bytes.size() > room) {
    std::fprintf(stderr, "%.*s: the result takes %zu bytes, more than the room of %llu\n", static_cast<int>(what.size()),
                 what.data(), bytes.size(), static_cast<unsigned long long>(room));
    return false;
  }
  // memcpy is skipped for empty bytes, whose data pointer may be null.
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  return true;
}

bool write_within(std::string_view text, void* out, uint64_t room, std::string_view what) {
  return write_within(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), out, room, what);
}

// Split so that 3 * text_len never overflows: 10 gives 2 * 3 + 2 * 3 / 4 = 7, which is floor(30 /
// 4).
uint64_t jam_room(uint64_t text_len) { return text_len / 4 * 3 + text_len % 4 * 3 / 4; }

uint64_t text_room(uint64_t jam_len) {
  const uint64_t groups = jam_len / 3 + (jam_len % 3 != 0);
  // A group count above max / 4 would overflow when multiplied, so the result saturates.
  return groups > std::numeric_limits<uint64_t>::max() / 4 ? std::numeric_limits<uint64_t>::max() : groups * 4;
}

}  // namespace ffi::buffer
