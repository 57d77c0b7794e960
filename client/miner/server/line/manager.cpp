/*
 * Drives the line list from a periodic tick. Each Update reads a configuration snapshot, follows a
 * changed line code or changed settings, refreshes the relay harvest and, when the interval has
 * passed and no back-off wait remains, fetches and opens the list. The fetch runs outside mu_:
 * that lock guards the state that CurLine, SetUrl and Switch also touch, while updateMu_ keeps
 * ticks from overlapping, so the network calls can run unlocked. An accepted list whose text
 * differs from the last one leads to SwitchLocked, which builds the next Line from the stored
 * text.
 */
#include "miner/server/line/manager.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <utility>

#include "language/texts.h"
#include "logging/limited.h"
#include "logging/logging.h"
#include "miner/server/line/harvest.h"
#include "miner/server/line/line_list.h"
#include "utils/http_client.h"
#include "utils/json_depth.h"
#include "utils/json_path.h"
#include "utils/url.h"

namespace client::miner::server::line {
namespace {

constexpr std::int64_t kMinInterval = 600;
constexpr std::int64_t kHarvestPeriod = 60;
constexpr std::chrono::seconds kHarvestTimeout{30};
constexpr std::int64_t kHarvestOk = 200;
constexpr std::int64_t kMaxRetryWaitTicks = 30;
// Transport failures share one limit: their texts name the URL and differ
// from host to host.
constexpr std::string_view kTransportFailure = "transport";

void Shuffle(std::vector<std::string>& list) {
  // Fisher-Yates shuffle with a randomly seeded generator: with three hosts it swaps slot 2 with a
  // pick in [0,2], then slot 1 with a pick in [0,1].
  std::mt19937_64 random(std::random_device{}());
  for (std::size_t n = list.size(); n > 1; --n) {
    std::uniform_int_distribution<std::size_t> pick(0, n - 1);
    std::swap(list[n - 1], list[pick(random)]);
  }
}

// A host of the profile as its list URL; a host without a scheme is reached
// by https.
std::string HostListUrl(std::string host, const std::string& linePath) {
  while (host.ends_with('/')) host.pop_back();
  if (!host.contains("://")) host.insert(0, "https://");
  return host + "/proxy/wslines/" + linePath;
}

void RecordLineTypes(const nlohmann::json& list) {
  const nlohmann::json* types = utils::JsonAtPath(list, "line_types");
  if (types == nullptr || !types->is_array()) return;
  for (const auto& type : *types) {
    const std::string cn = utils::JsonTextAt(type, "cn");
    language::Texts().SetEntry(cn, {{"cn", cn}, {"en", utils::JsonTextAt(type, "en")}});
  }
}

LineSettings SettingsOf(const config::MiningConfig& config) {
  return {.relayUrl = config.Url.proxy, .fixedWsUrl = config.Url.ws, .debug = config.IsDebug()};
}

}  // namespace

Manager::Manager(ManagerOptions options) : options_(std::move(options)) {
  // A missing shared configuration is replaced by a default one, so options_.config is never null
  // in later ticks.
  if (!options_.config) options_.config = std::make_shared<const config::SharedConfig>();
  settings_ = SettingsOf(*options_.config->Load());
  arrAutoLine_ = options_.profile.lineHosts;
  Shuffle(arrAutoLine_);
  // The shuffle and the first URL are taken once, before any tick; in relay mode or with a
  // configured address the host list goes unused.
  strUrl_ = NextListUrlLocked();
}

Manager::~Manager() { Stop(); }

void Manager::Start() {
  timer_ = utils::StartTime(
      [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->Update();
      },
      options_.tickMs);
}

void Manager::Stop() {
  // The stop is requested before the timer closes, so the request of a running tick gives up and
  // Update returns without touching the line.
  stop_.request_stop();
  if (timer_) timer_->Close();
}

std::shared_ptr<const Line> Manager::CurLine() const {
  std::lock_guard lock(mu_);
  return curLine_;
}

void Manager::SetUrl(std::string url) {
  std::lock_guard lock(mu_);
  strUrl_ = std::move(url);
}

std::int64_t Manager::Now() const {
  if (options_.clock) return options_.clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string Manager::NextListUrlLocked() {
  const std::string& relayUrl = settings_.relayUrl;
  if (IsRelayMode(relayUrl)) return relayUrl + "/wslines";
  if (!options_.url.empty()) return options_.url;
  if (arrAutoLine_.empty()) return {};
  // autoLineIndex_ only grows, so the hosts are used in turn: with three hosts, successive calls
  // pick 0, 1, 2, 0 and so on.
  const std::string& host = arrAutoLine_[autoLineIndex_++ % arrAutoLine_.size()];
  return HostListUrl(host, options_.linePath);
}

void Manager::FetchFailed(const std::string& reason, std::string_view limitKey) {
  auto limit = failureLogLimits_.find(limitKey);
  if (limit == failureLogLimits_.end()) {
    // A limiter is created on the first use of a key, and later failures with the same key share
    // its window.
    limit = failureLogLimits_.try_emplace(std::string(limitKey), 1, options_.failureLogWindow).first;
  }
  logging::CPrintLimited(limit->second, logging::kWarn, "update line fail, try the next one", {{"error", reason}});
  std::lock_guard lock(mu_);
  strUrl_ = NextListUrlLocked();
  // Successive failures wait 1, 2, 4, 8, 16, 30, 30 ticks; AcceptLocked and ForceFetchLocked reset
  // the wait to 0.
  retryWaitTicks_ = retryWaitTicks_ == 0 ? 1 : std::min(2 * retryWaitTicks_, kMaxRetryWaitTicks);
  ticksToRetry_ = retryWaitTicks_;
}

bool Manager::RetryDueLocked() {
  // With a wait of 2, the next due call counts down to 1 and returns false, and the one after
  // returns true; with 0 every call returns true.
  if (ticksToRetry_ <= 1) {
    ticksToRetry_ = 0;
    return true;
  }
  --ticksToRetry_;
  return false;
}

void Manager::Update() {
  std::lock_guard tick(updateMu_);
  const std::shared_ptr<const config::MiningConfig> snapshot = options_.config->Load();
  const config::MiningConfig& config = *snapshot;
  std::string url;
  LineListQuery query;
  {
    std::lock_guard lock(mu_);
    if (config.Line != line_) {
      line_ = config.Line;
      ForceFetchLocked();
    }
    FollowSettingsLocked(config);
  }
  // Only updateMu_ is held during the harvest request, so CurLine, SetUrl and Switch are not
  // blocked by its network wait.
  UpdateHarvest(config.Url.proxy);
  {
    std::lock_guard lock(mu_);
    // RetryDueLocked is evaluated last, so the wait counts down only on ticks where a URL is set
    // and the interval has passed. The URL and query are copied under the lock so the request can
    // run unlocked.
    if (strUrl_.empty() || Now() - preUpdate_ < interval_ || !RetryDueLocked()) return;
    url = strUrl_;
    query = {.account = config.ApiKey, .line = line_, .chainName = options_.chainName};
  }
  const auto reply = RequestLineList(url, query, stop_.get_token());
  // After Stop, the result of an abandoned request is dropped without logging or backing off.
  if (stop_.stop_requested()) return;
  if (!reply) {
    FetchFailed(reply.error(), kTransportFailure);
    return;
  }
  const auto list = OpenLineList(*reply, options_.profile);
  if (!list) {
    // The refusal reason itself is the limiter key, so different reasons are limited separately.
    FetchFailed(list.error(), list.error());
    return;
  }
  std::lock_guard lock(mu_);
  AcceptLocked(*list);
}

void Manager::ForceFetchLocked() {
  preUpdate_ = 0;
  retryWaitTicks_ = 0;
  ticksToRetry_ = 0;
}

void Manager::AcceptLocked(const LineList& list) {
  preUpdate_ = Now();
  retryWaitTicks_ = 0;
  // The list's interval is floored at 600 s: a list giving 300, or none (read as 0), is fetched
  // again after 600 s.
  interval_ = std::max(utils::JsonIntAt(*list.value, "interval"), kMinInterval);
  RecordLineTypes(*list.value);
  // An unchanged list text keeps the current line; only a new text moves on to the next line.
  if (preLinesBody_.empty() || preLinesBody_ != list.text) {
    preLinesBody_ = list.text;
    SwitchLocked();
  }
}

void Manager::Switch() {
  std::lock_guard lock(mu_);
  SwitchLocked();
}

void Manager::SwitchLocked() {
  // The stored text is parsed again, with exceptions disabled, so a text that fails to parse does
  // not throw.
  const nlohmann::json list = nlohmann::json::parse(preLinesBody_, nullptr, false);
  const nlohmann::json* lines = utils::JsonAtPath(list, "lines");
  if (lines == nullptr || !lines->is_array() || lines->empty()) {
    logging::CPrint(logging::kError, "switch line fail, line empty");
    return;
  }
  // Each line at most once: a list of nothing but refused addresses leaves
  // the current line as it is.
  for (std::size_t tried = 0; tried < lines->size(); ++tried) {
    const nlohmann::json& candidate = (*lines)[curLineIndex_ % lines->size()];
    // Once a line is current, relay mode never replaces it. A candidate whose compact JSON equals
    // the current line ends the search before the index advances.
    const bool change = !curLine_ || (settings_.relayUrl.empty() && candidate.dump() != curLine_->Info());
    if (!change) return;
    auto line = std::make_shared<const Line>(candidate, settings_);
    ++curLineIndex_;
    const std::string address = line->GetWsUrl();
    if (const auto read = utils::ParseUrl(address); !read) {
      logging::CPrint(logging::kWarn, "skip line",
                      {{"name", line->GetName()}, {"url", utils::RedactUserInfo(address)}, {"error", read.error()}});
      continue;
    }
    curLine_ = std::move(line);
    logging::CPrint(logging::kInfo, "switch line",
                    {{"type", curLine_->GetType()}, {"chain", curLine_->GetChain()}, {"url", curLine_->GetName()}});
    return;
  }
}

void Manager::FollowSettingsLocked(const config::MiningConfig& config) {
  LineSettings settings = SettingsOf(config);
  if (settings == settings_) return;
  const bool relayChanged = settings.relayUrl != settings_.relayUrl;
  settings_ = std::move(settings);
  // The current line is rebuilt from its own JSON, so holders see a new object, recognisable by
  // its identity, that carries the new settings.
  if (curLine_) curLine_ = std::make_shared<const Line>(nlohmann::json::parse(curLine_->Info()), settings_);
  if (relayChanged) {
    // A changed relay also replaces a URL set by SetUrl and forces a fetch, which happens later in
    // this same tick.
    strUrl_ = NextListUrlLocked();
    ForceFetchLocked();
  }
}

void Manager::UpdateHarvest(const std::string& relayUrl) {
  if (relayUrl.empty()) return;
  const std::int64_t now = Now();
  // preUpdateHarvestTime_ starts at 0, so the first tick with a relay fetches. The time is
  // recorded before the request, so a failed fetch also waits 60 s.
  if (now - preUpdateHarvestTime_ < kHarvestPeriod) return;
  preUpdateHarvestTime_ = now;
  utils::HttpClient client;
  client.SetTimeout(kHarvestTimeout);
  client.SetStopToken(stop_.get_token());
  const auto body = client.Get(relayUrl + "/harvest");
  if (!body) return;
  const nlohmann::json reply = utils::ParseJsonWithin(*body, kMaxLineListDepth);
  if (utils::JsonIntAt(reply, "code") != kHarvestOk) return;
  const nlohmann::json* data = utils::JsonAtPath(reply, "data");
  if (data == nullptr || !data->is_array()) return;
  for (const auto& entry : *data) {
    const nlohmann::json* enable = utils::JsonAtPath(entry, "enable");
    // The flag is true only for a JSON boolean true; a missing, string or numeric "enable" records
    // false.
    RecordHarvest(utils::JsonTextAt(entry, "chain"), enable != nullptr && enable->is_boolean() && enable->get<bool>());
  }
}

std::shared_ptr<Manager> NewManager(std::shared_ptr<const config::SharedConfig> config, std::string url,
                                    std::string linePath, std::string chainName) {
  ManagerOptions options;
  options.config = std::move(config);
  options.url = std::move(url);
  options.linePath = std::move(linePath);
  options.chainName = std::move(chainName);
  auto manager = std::make_shared<Manager>(std::move(options));
  // Start is called only once the manager is owned by the shared_ptr, because the timer callback
  // relies on weak_from_this.
  manager->Start();
  return manager;
}

}  // namespace client::miner::server::line
