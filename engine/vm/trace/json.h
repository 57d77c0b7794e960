#pragma once
// The Chrome trace-event backend: one JSON array, written incrementally, one
// compact object per line, each followed by ",\n". The array is never closed;
// readers of the format accept that. Calls shorter than 33 microseconds are
// dropped when their frame's records are written.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "vm/trace.h"

namespace vm::trace::json {

inline constexpr std::string_view DEFAULT_FILE = "trace.json";
// Records of calls shorter than this are not written.
inline constexpr uint64_t MIN_NOCK_MICROS = 33;

using Clock = std::function<Instant()>;

class JsonBackend final : public TraceBackend {
 public:
  // Creates the file, or truncates it, with permissions 0666 less the umask.
  // Nothing is written until the first event.
  static std::expected<std::unique_ptr<JsonBackend>, IoError> create(
      const std::string& path = std::string(DEFAULT_FILE), Clock clock = monotonic_now);
  // Writes to `fd`, which it then owns; times are measured from `clock()` now.
  JsonBackend(int fd, uint32_t pid, Clock clock);
  ~JsonBackend() override;
  JsonBackend(const JsonBackend&) = delete;
  JsonBackend& operator=(const JsonBackend&) = delete;

  void append_trace(mem::NockStack& stack, noun::Noun path) override;
  IoResult write_nock_trace(mem::NockStack& stack, TraceEntry* entries) override;
  IoResult write_serf_trace(std::string_view name, Instant start) override;
  IoResult write_metadata() override;

 private:
  IoResult write_event(std::string_view category, std::string_view name, Instant start,
                       Instant now);
  IoResult write_all(std::string_view bytes);

  Clock clock_;
  Instant created_;
  int fd_;
  uint32_t pid_;
};

// `text` as a JSON string, quotes included.
std::string quote(std::string_view text);

}  // namespace vm::trace::json
