#pragma once
// The line manager: fetches the operator's line list on a 2000 ms timer,
// rotating through the list services until one gives a proven list, keeps
// the current line and moves to the next line of the list when the list
// changes or when the pool connection asks for it (Switch).
//
// List URLs, in order of precedence: a relay URL (url.proxy beginning with
// "http") followed by "/wslines"; the configured list address (url.line);
// the profile's hosts, shuffled once, each followed by "/proxy/wslines/" and
// the line path. A fetch happens at the first tick and then every "interval"
// seconds of the list, at least every 600 s; a change of the configuration's
// line code forces one. A failed fetch logs its reason (one line per reason
// and window) and is retried after a wait that starts at one tick and
// doubles with each failure in a row up to 30 ticks (2 s to 60 s at the
// 2000 ms tick); an accepted list ends the wait. In relay mode the first line
// taken stays, and the relay's harvest table is fetched at most once a minute.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "config/shared_config.h"
#include "logging/limited.h"
#include "miner/server/line/line.h"
#include "miner/server/line/operator_profile.h"
#include "utils/start_time.h"

namespace client::miner::server::line {

struct LineList;

struct ManagerOptions {
  // Read at every tick: apiKey, line, debug, url.proxy and url.ws. A
  // changed line code forces a fetch; changed url.proxy, url.ws or debug mode
  // remake the current line with the new settings (and a changed relay also
  // moves the list URL), so the connection follows them.
  std::shared_ptr<const config::SharedConfig> config;
  // The configured list address (url.line); empty: the profile's hosts.
  std::string url;
  // Last path element of a host's list URL ("nock").
  std::string linePath;
  // Pool name of the "User-Agent" and "X-Pool" headers.
  std::string chainName;
  OperatorProfile profile = BuiltInProfile();
  // Unix time in seconds; the system clock when empty.
  std::function<std::int64_t()> clock;
  // The timer's period in milliseconds.
  std::int64_t tickMs = 2000;
  // At most one line per reason of a failed fetch in this window.
  std::chrono::steady_clock::duration failureLogWindow = std::chrono::minutes(1);
};

class Manager : public std::enable_shared_from_this<Manager> {
 public:
  // Takes the first list URL; starts no timer.
  explicit Manager(ManagerOptions options);
  // Stops as Stop does.
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Runs Update a tick (2000 ms) from now and a tick after the end of each run, for
  // as long as the manager lives. Only for a manager owned by a shared_ptr.
  void Start();
  // Stops the timer for good and waits for a tick in progress, whose fetch
  // is abandoned: the current line stays, and nothing is fetched any more.
  void Stop();

  // The current line, or nullptr before the first accepted list.
  std::shared_ptr<const Line> CurLine() const;

  // Takes the next line of the last accepted list when it differs from the
  // current one (never again in relay mode). A line whose WebSocket address
  // does not read is passed over with the warning "skip line" (its name,
  // address and reason), and the one after it is taken. Logs "switch line
  // fail, line empty" when the list has no lines.
  void Switch();

  // Replaces the list URL until the next failed fetch; empty stops fetching.
  void SetUrl(std::string url);

  // One tick of the timer: follows the configuration's line code, fetches
  // the relay harvest and, when due, the list.
  void Update();

 private:
  std::string NextListUrlLocked();
  // Logs the reason (rate-limited), moves to the next list URL and backs off.
  void FetchFailed(const std::string& reason, std::string_view limitKey);
  // Whether the wait after failed fetches is over; counts down one tick.
  bool RetryDueLocked();
  // The next tick fetches, whatever the interval or the wait.
  void ForceFetchLocked();
  void UpdateHarvest(const std::string& relayUrl);
  void AcceptLocked(const LineList& list);
  void SwitchLocked();
  void FollowSettingsLocked(const config::MiningConfig& config);
  std::int64_t Now() const;

  ManagerOptions options_;
  std::mutex updateMu_;  // one tick at a time
  mutable std::mutex mu_;
  std::string strUrl_;
  std::uint64_t curLineIndex_ = 0;
  std::shared_ptr<const Line> curLine_;
  std::string preLinesBody_;
  std::int64_t interval_ = 0;
  std::int64_t preUpdate_ = 0;
  std::vector<std::string> arrAutoLine_;
  std::uint64_t autoLineIndex_ = 0;
  std::string line_;
  LineSettings settings_;  // of the current line
  std::int64_t preUpdateHarvestTime_ = 0;
  std::int64_t retryWaitTicks_ = 0;  // the wait after the last failure; 0 after a success
  std::int64_t ticksToRetry_ = 0;    // of that wait, still to pass
  std::map<std::string, logging::LogLimit, std::less<>> failureLogLimits_;  // by reason; the timer thread only
  std::optional<utils::StopSignal> timer_;
  std::stop_source stop_;  // asked for by Stop: abandons the fetch in progress
};

// A started manager for the configured list address (empty: the built-in
// hosts), the line path and the pool name.
std::shared_ptr<Manager> NewManager(std::shared_ptr<const config::SharedConfig> config, std::string url,
                                    std::string linePath, std::string chainName);

}  // namespace client::miner::server::line
