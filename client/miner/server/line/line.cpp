/*
 * Wraps a parsed line object, shared read-only, and answers each getter by reading a dotted path
 * through the JSON path helpers. The settings fixed at construction override the line in some
 * cases: relay mode and a fixed WebSocket address replace the address and its type, and debug mode
 * replaces two values. Copies of a Line share the same JSON object.
 */
#include "miner/server/line/line.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "utils/json_path.h"

namespace client::miner::server::line {
namespace {

constexpr std::int64_t kDebugUploadPublicKeyInterval = 10;
constexpr std::int64_t kDebugProveTime = 50000;
// GetLimit scales the line's limit by 2^40; the same shift gives the bounds beyond which it
// saturates.
constexpr int kLimitShift = 40;

}  // namespace

bool IsRelayMode(std::string_view relayUrl) { return relayUrl.starts_with("http"); }

std::string RelayWsUrl(std::string_view relayUrl) {
  std::string url(relayUrl);
  if (url.starts_with("http")) url.replace(0, 4, "ws");
  return url + "/ws";
}

Line::Line(nlohmann::json info, LineSettings settings)
    : info_(std::make_shared<const nlohmann::json>(std::move(info))), settings_(std::move(settings)) {}

std::string Line::Info() const { return info_->dump(); }

std::string Line::Text(std::string_view path) const { return utils::JsonTextAt(*info_, path); }

std::int64_t Line::Int(std::string_view path) const { return utils::JsonIntAt(*info_, path); }

std::string Line::GetType() const { return Text("type"); }
std::string Line::GetChain() const { return Text("chain"); }
std::string Line::GetName() const { return Text("name"); }

std::string Line::GetWsUrl() const {
  if (IsRelayMode(settings_.relayUrl)) return RelayWsUrl(settings_.relayUrl);
  if (!settings_.fixedWsUrl.empty()) return settings_.fixedWsUrl;
  return Text("url");
}

std::string Line::GetWsType() const {
  if (IsRelayMode(settings_.relayUrl)) return "default";
  const std::string& fixed = settings_.fixedWsUrl;
  if (!fixed.empty()) return fixed.starts_with("wss://") && !fixed.contains("quarn") ? "wss" : "default";
  return Text("wsType");
}

std::string Line::GetInfoUrl() const { return Text("info.url"); }
std::int64_t Line::GetInfoInterval() const { return Int("info.interval"); }
std::string Line::GetStatusUrl() const { return Text("status.url"); }
std::int64_t Line::GetStatusInterval() const { return Int("status.interval"); }

std::int64_t Line::GetUploadPublicKeyInterval() const {
  return settings_.debug ? kDebugUploadPublicKeyInterval : Int("status.detail_interval");
}

std::string Line::GetSubmitUrl() const { return Text("submit.url"); }

nlohmann::json Line::GetExtraParams() const {
  const nlohmann::json* value = utils::JsonAtPath(*info_, "extraParams");
  return value == nullptr ? nlohmann::json() : *value;
}

std::int64_t Line::GetProveInterval() const { return Int("extraParams.prove_interval"); }
std::int64_t Line::GetProveRest() const { return Int("extraParams.prove_rest"); }
std::int64_t Line::GetProveTime() const { return settings_.debug ? kDebugProveTime : Int("extraParams.prove_time"); }

std::int64_t Line::GetLimit() const {
  using Limits = std::numeric_limits<std::int64_t>;
  const std::int64_t limit = Int("extraParams.limit");
  // Limits::max() >> 40 is 8388607 and Limits::min() >> 40 is -8388608, the largest magnitudes
  // whose product with 2^40 still fits. For example, a limit of 3 gives 3 * 1099511627776 =
  // 3298534883328, and 8388608 saturates to the maximum.
  if (limit > Limits::max() >> kLimitShift) return Limits::max();
  if (limit < Limits::min() >> kLimitShift) return Limits::min();
  // The multiplication cannot overflow here because both bounds were checked above; the lowest
  // value kept, -8388608, gives exactly Limits::min().
  return limit * (std::int64_t{1} << kLimitShift);
}

std::int64_t Line::GetCheckCount() const { return Int("extraParams.check_count"); }
std::int64_t Line::GetSuccessCount() const { return Int("extraParams.success_count"); }
std::int64_t Line::GetUploadMem() const { return Int("extraParams.upload_mem"); }

}  // namespace client::miner::server::line
