#include "logging/limited.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "logging/logging.h"

namespace client::logging {
namespace {

constexpr auto kWindow = std::chrono::seconds(1);

RateLimit& LimitOf(std::string_view kind) {
  static std::mutex mu;
  // Never destroyed: threads may still log while the process exits. Kinds
  // are texts of the code, so the map stays small.
  static auto& limits = *new std::map<std::string, RateLimit, std::less<>>;
  std::lock_guard lock(mu);
  auto limit = limits.find(kind);
  if (limit == limits.end()) limit = limits.try_emplace(std::string(kind), 1, kWindow).first;
  return limit->second;
}

}  // namespace

void CPrintLimited(std::uint32_t level, std::string_view message, const utils::Map& fields, std::string_view kind) {
  if (!Enabled(level)) return;
  CPrintLimited(LimitOf(kind.empty() ? message : kind), level, message, fields);
}

void CPrintLimited(RateLimit& limit, std::uint32_t level, std::string_view message, const utils::Map& fields) {
  if (!Enabled(level)) return;
  const auto dropped = limit.Admit(RateLimit::Clock::now());
  if (!dropped) return;
  if (*dropped == 0) return CPrint(level, message, fields);
  const utils::Map maps[] = {fields, utils::Map{{"suppressed", *dropped}}};
  CPrint(level, message, maps);
}

}  // namespace client::logging
