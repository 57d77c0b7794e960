#include "logging/limited.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>

#include "logging/held_lines.h"
#include "logging/logging.h"

namespace client::logging {
namespace {

constexpr auto kWindow = std::chrono::seconds(1);

// A held line is stamped when it is written, so that the log stays in time
// order.
void WriteNow(Entry line) {
  line.time = std::chrono::system_clock::now();
  Write(line);
}

LogLimit& LimitOf(std::string_view kind) {
  static std::mutex mu;
  // Never destroyed: threads may still log while the process exits. Kinds
  // are texts of the code, so the map stays small.
  static auto& limits = *new std::map<std::string, LogLimit, std::less<>>;
  std::lock_guard lock(mu);
  auto limit = limits.find(kind);
  if (limit == limits.end()) limit = limits.try_emplace(std::string(kind), 1, kWindow).first;
  return limit->second;
}

}  // namespace

LogLimit::LogLimit(std::size_t burst, RateLimit::Clock::duration window) : limit_(burst, window, WriteNow) {
  AddHeldLines(limit_);
}

LogLimit::~LogLimit() {
  RemoveHeldLines(limit_);
  limit_.WriteHeld();
}

void LogLimit::Offer(Entry line) {
  if (limit_.Offer(std::move(line), RateLimit::Clock::now())) WatchHeldLine();
}

void CPrintLimited(std::uint32_t level, std::string_view message, const utils::Map& fields, std::string_view kind) {
  if (!Enabled(level)) return;
  CPrintLimited(LimitOf(kind.empty() ? message : kind), level, message, fields);
}

void CPrintLimited(LogLimit& limit, std::uint32_t level, std::string_view message, const utils::Map& fields) {
  auto line = NewEntry(level, message, std::span<const utils::Map>(&fields, 1));
  if (line) limit.Offer(std::move(*line));
}

}  // namespace client::logging
