#pragma once
// The miner wrapper: the coin-independent heart of the client. It owns the
// pool server facade, builds and starts the coin's miner, hands every new job
// to the miner, sends the periodic status report, forwards the miner's
// submissions and requests to the facade, checks at start whether the
// operator demands an upgrade, and offers the operations of a front end (the
// web account, settings and plot paths).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "config/shared_config.h"
#include "miner/base/api.h"
#include "miner/base/service.h"
#include "miner/chain/coin.h"
#include "miner/host_metrics.h"
#include "miner/server/server.h"
#include "miner/web_hosts.h"
#include "pkg/nock/api/engine.h"
#include "summary/summary.h"
#include "utils/start_time.h"

namespace client::miner {

struct WrapperOptions {
  std::shared_ptr<config::SharedConfig> config;
  const pkg::nock::api::Engine* engine = nullptr;
  WebHosts hosts = BuiltInWebHosts();
  // Builds the coin's miner with the wrapper as its service; the Nock miner
  // when empty.
  std::function<std::shared_ptr<chain::Miner>(base::Service&)> newMiner;
  // Builds the pool facade for a line-list address; the real one when empty.
  std::function<std::shared_ptr<server::Server>(const std::string& lineUrl)> newServer;
  // Opens an upgrade page; the desktop's opener when empty.
  std::function<std::expected<void, std::error_code>(const std::string& url)> openUrl;
  // Asks for the program's orderly stop with the status it then ends with;
  // a forced upgrade asks for 1. None: nothing is asked.
  std::function<void(int status)> stop;
  HostMetrics metrics = SystemHostMetrics();
  summary::Summary* summary = nullptr;  // the process's record when null
  std::chrono::milliseconds statusPeriod{1000};
  std::chrono::milliseconds scanPeriod{60000};
  std::function<std::int64_t()> nowMs;  // Unix milliseconds; the system clock when empty
};

class Wrapper : public base::Api, public base::Service, public std::enable_shared_from_this<Wrapper> {
 public:
  explicit Wrapper(WrapperOptions options);
  ~Wrapper() override;
  Wrapper(const Wrapper&) = delete;
  Wrapper& operator=(const Wrapper&) = delete;

  // base::Api
  base::Result AddPath(const entity::Params& args) override;
  base::Result AddPlotPath(const entity::Params& args) override;
  std::vector<std::shared_ptr<base::Space>> GetAllSpaces() override;
  std::shared_ptr<base::Miner> GetMiner() override;
  std::vector<entity::PlotFile> GetSpaces(const std::string& path) override;
  base::Result GetUserInfo(const entity::Params& args) override;
  base::Result Login(const entity::Params& args) override;
  base::Result MinerConfig(const entity::Params& args) override;
  base::Result MinerStatus(const entity::Params& args) override;
  base::Result ModifyMinerName(const entity::Params& args) override;
  void Release() override;
  base::Result RemovePlotFile(const entity::Params& args) override;
  base::Result RemovePlotPath(const entity::Params& args) override;
  void SaveConfig() override;
  void SetProxyInfo(const entity::Params& args) override;
  base::Result Setting(const entity::Params& args) override;
  // Builds and starts the miner and the facade, then the timers. Once only.
  base::Status Start() override;
  // Stops the timers and the miner's attempts, abandons the version check
  // in progress, and ends the pool connection once the submissions in
  // flight are answered or its shutdown grace is over. Nothing runs on the
  // wrapper's timers afterwards, so the last holder of the wrapper lets it go.
  void Stop() override;
  base::Result VerificationCode() override;

  // base::Service
  std::uint32_t GetUid() override;
  std::int64_t GetUploadPubKeyInterval() override;
  std::shared_ptr<const server::line::Line> Line() override;
  std::expected<entity::BinaryMessage, base::Error> Request(std::span<const std::uint8_t> bytes,
                                                            constDef::CoinName coin,
                                                            const std::function<void()>& waiting) override;
  void SendBinary(std::span<const std::uint8_t> bytes) override;
  // Sends the status report built from the fields.
  void Status(utils::Map fields) override;
  std::int64_t StatusInterval() override;
  void Submit(utils::Map fields) override;
  void SubmitProof(std::span<const std::uint8_t> bytes) override;

  void EnterGUI();
  // The version check: {"upgrade", "url", "message"}; an empty map when the
  // service answered with another code than 200.
  std::expected<entity::Params, base::Error> CheckVersion(const entity::Params& args);

  // A job from the pool: handed to the miner unless it is the current one,
  // or logged and dropped when the miner cannot take it.
  void OnMiningInfo(server::basic::Job job);
  // One tick of the status timer: a report once a job exists and the line's
  // status interval has passed since the last one.
  void updateMinerStatus();
  // One tick of the scan timer.
  void scanPath();
  // The start-time upgrade check.
  void checkVersion();

  std::shared_ptr<const chain::MiningInfo> CurrentJob() const { return miningInfo_.load(); }

 private:
  std::int64_t NowMs() const;
  summary::Summary& Summary() const;
  std::shared_ptr<server::Server> Facade() const;
  std::expected<void, base::Error> getRequestSession();
  void updateApiKey();
  void LoadPaths();

  const WrapperOptions options_;
  // The web account's session cookie and request session, the user id and
  // the API key last set by SetProxyInfo; each replaced whole.
  mutable std::mutex accountMu_;
  std::string cookie_;
  std::string requestSession_;
  std::atomic<std::uint32_t> uid_{0};
  std::string apiKey_;

  std::shared_ptr<chain::Miner> miner_;
  std::atomic<std::shared_ptr<const chain::MiningInfo>> miningInfo_;  // the last job handed to the miner
  std::atomic<std::shared_ptr<server::Server>> server_;
  // The start-up report and the status timer may overlap: one at a time.
  std::mutex statusMu_;
  std::int64_t preUpdateStatusTime_ = 0;  // Unix ms; under statusMu_
  std::int64_t preScanPath_ = 0;          // Unix s; scan timer thread only
  std::optional<utils::StopSignal> statusTimer_;
  std::optional<utils::StopSignal> scanTimer_;
  // The guarded threads Start runs once; joined before anything else goes.
  std::vector<std::jthread> steps_;
  std::stop_source stop_;  // asked for by Stop: abandons the version check
};

// "orewright-<coin> <version>".
std::string MinerTitle(std::string_view version);

}  // namespace client::miner
