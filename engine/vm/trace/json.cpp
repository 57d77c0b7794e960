/*
 * Writes Chrome trace-event JSON to a file. append_trace stamps each call's entry with the clock,
 * and write_nock_trace and write_serf_trace turn records into complete ("X") events. Their "ts"
 * counts microseconds from the backend's construction. Each piece of text is built in memory and
 * handed to write_all, which loops until the whole buffer is out or an error comes back.
 */
#include "vm/trace/json.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vm::trace::json {
namespace {

IoError os_error(int code) { return {code, std::strerror(code)}; }

void append_metadata(std::string& out, std::string_view head, uint32_t pid, std::string_view tail) {
  out += "{\"name\":\"";
  out += head;
  out += "\",\"ph\":\"M\",\"pid\":";
  out += std::to_string(pid);
  out += tail;
  out += "},\n";
}

}  // namespace

std::string quote(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<uint8_t>(c) < 0x20) {
          out += "\\u00";
          out += HEX[c >> 4];
          out += HEX[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::expected<std::unique_ptr<JsonBackend>, IoError> JsonBackend::create(const std::string& path,
                                                                         Clock clock) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(os_error(errno));
  return std::make_unique<JsonBackend>(fd, static_cast<uint32_t>(::getpid()), std::move(clock));
}

JsonBackend::JsonBackend(int fd, uint32_t pid, Clock clock)
    : clock_(std::move(clock)), created_(clock_()), fd_(fd), pid_(pid) {}

JsonBackend::~JsonBackend() { ::close(fd_); }

void JsonBackend::append_trace(mem::NockStack& stack, noun::Noun path) {
  push_entry(stack, path).start = clock_();
}

IoResult JsonBackend::write_nock_trace(mem::NockStack&, TraceEntry* entries) {
  // One reading serves as the end of every record in the chain, so all calls of the frame end at
  // the same instant.
  const Instant now = clock_();
  for (const TraceEntry* entry = entries; entry != nullptr; entry = entry->previous) {
    if (micros_between(entry->start, now) < MIN_NOCK_MICROS) continue;
    const std::string name = path_text(entry->path);
    // Only the valid UTF-8 prefix of the path text becomes the name. The first failed write stops
    // the walk and is returned, so later records of the chain are not written.
    if (auto written = write_event("nock", valid_utf8_prefix(name), entry->start, now); !written) {
      return written;
    }
  }
  return {};
}

IoResult JsonBackend::write_serf_trace(std::string_view name, Instant start) {
  return write_event("event", name, start, clock_());
}

IoResult JsonBackend::write_metadata() {
  // The "[ " opens the JSON array that every later event extends.
  std::string out = "[ ";
  append_metadata(out, "process_name", pid_, ",\"args\":{\"name\":\"urbit\"}");
  append_metadata(out, "thread_name", pid_, ",\"tid\":1,\"args\":{\"name\":\"Event Processing\"}");
  append_metadata(out, "thread_sort_index", pid_, ",\"tid\":1,\"args\":{\"sort_index\":1}");
  return write_all(out);
}

IoResult JsonBackend::write_event(std::string_view category, std::string_view name, Instant start,
                                  Instant now) {
  std::string out = "{\"cat\":\"";
  out += category;
  out += "\",\"name\":";
  out += quote(name);
  out += ",\"ph\":\"X\",\"pid\":";
  out += std::to_string(pid_);
  out += ",\"tid\":1,\"ts\":";
  out += std::to_string(micros_between(created_, start));
  out += ",\"dur\":";
  out += std::to_string(micros_between(start, now));
  out += "},\n";
  return write_all(out);
}

IoResult JsonBackend::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    // A write of zero bytes would make no progress, so it ends with os code 0 and the message that
    // debug_string shows as WriteZero.
    if (written == 0) return std::unexpected(IoError{0, "failed to write whole buffer"});
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

}  // namespace vm::trace::json
