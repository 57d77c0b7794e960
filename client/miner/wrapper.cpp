/*
 * Runs the miner wrapper. Start builds the miner and the pool facade, starts the miner, then wires
 * the facade's job and binary callbacks and starts the status and scan timers. Jobs flow from the
 * facade through OnMiningInfo into the miner. The miner's requests, submissions and reports go
 * back through the service methods to the facade, which skip or use defaults while no facade is
 * set.
 */
#include "miner/wrapper.h"

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <utility>

#include "constDef/build.h"
#include "logging/limited.h"
#include "logging/logging.h"
#include "miner/chain/nock/miner.h"
#include "miner/chain/parse_mining_info.h"
#include "miner/status_report.h"
#include "utils/safe_go.h"

namespace client::miner {
namespace {

constexpr std::int64_t kDefaultUploadPubKeyInterval = 14400;
constexpr std::int64_t kDefaultScanSeconds = 600;

std::shared_ptr<chain::Miner> NewNockMiner(base::Service& service, const WrapperOptions& options) {
  chain::nock::MinerOptions minerOptions;
  minerOptions.service = &service;
  minerOptions.config = options.config;
  minerOptions.engine = options.engine;
  return std::make_shared<chain::nock::Miner>(std::move(minerOptions));
}

std::shared_ptr<server::Server> NewFacade(const std::string& lineUrl, const WrapperOptions& options) {
  server::ServerOptions facade;
  facade.config = options.config;
  facade.lineUrl = lineUrl;
  return server::Server::NewServer(std::move(facade));
}

// The fields of a log line from a JSON object of scalars.
utils::Map FieldsOf(const nlohmann::json& object) {
  utils::Map fields(utils::Entries{});
  for (const auto& [key, value] : object.items()) {
    if (value.is_string()) fields.Set(key, value.get<std::string>());
    else if (value.is_number_unsigned()) fields.Set(key, value.get<std::uint64_t>());
    else if (value.is_number_integer()) fields.Set(key, value.get<std::int64_t>());
    else fields.Set(key, value.dump());
  }
  return fields;
}

}  // namespace

std::string MinerTitle(std::string_view version) {
  return "orewright-" + std::string(constDef::kCoin) + " " + std::string(version);
}

// Starting the scan clock at construction time makes the first scan wait one full period.
Wrapper::Wrapper(WrapperOptions options) : options_(std::move(options)), preScanPath_(NowMs() / 1000) {}

Wrapper::~Wrapper() {
  // The start-up steps borrow the wrapper and what its options point to.
  steps_.clear();
  if (statusTimer_) statusTimer_->Close();
  if (scanTimer_) scanTimer_->Close();
  // The miner's threads call back into the wrapper: they end first.
  miner_.reset();
}

std::int64_t Wrapper::NowMs() const {
  if (options_.nowMs) return options_.nowMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

summary::Summary& Wrapper::Summary() const { return options_.summary ? *options_.summary : summary::Global(); }

std::shared_ptr<server::Server> Wrapper::Facade() const { return server_.load(); }

base::Status Wrapper::Start() {
  {
    std::lock_guard lock(accountMu_);
    // The token is set before any start-up thread runs.
    cookie_ = options_.config->Load()->Token;
  }
  const auto guarded = [this](void (Wrapper::*step)()) {
    // Each step runs on its own thread. Keeping the jthreads in steps_ means destroying them joins
    // the threads.
    steps_.push_back(utils::SafeGo([this, step] { (this->*step)(); }));
  };
  guarded(&Wrapper::checkVersion);
  Summary().SetAlgo("Snark");
  Summary().SetHashUnits("h");
  // The miner gets the wrapper itself as its service, so it calls back into Request, Status,
  // Submit and the other service methods.
  miner_ = options_.newMiner ? options_.newMiner(*this) : NewNockMiner(*this, options_);
  const std::string lineUrl = options_.config->Load()->Url.line;
  // server_ is atomic because callbacks, timers and the miner's threads read it through Facade.
  server_.store(options_.newServer ? options_.newServer(lineUrl) : NewFacade(lineUrl, options_));
  // On failure the facade exists but gets no callbacks or timers; the version-check thread is
  // already running.
  if (auto started = miner_->Start(); !started) {
    logging::CPrint(logging::kError, "start miner fail", {{"error", started.error()}});
    return started;
  }
  // Paths load on their own thread so Start does not wait for them. LoadDone follows after every
  // path has been tried, failed ones included.
  guarded(&Wrapper::LoadPaths);
  // weak_from_this is empty unless the wrapper is owned by a shared_ptr. In that case every
  // callback and timer tick does nothing.
  const std::weak_ptr<Wrapper> weak = weak_from_this();
  const auto facade = Facade();
  facade->SetNewMiningInfoFn([weak](server::basic::Job job) {
    if (auto self = weak.lock()) self->OnMiningInfo(std::move(job));
  });
  facade->SetBinaryMessageFn([weak](server::basic::Binary message) {
    if (auto self = weak.lock()) self->miner_->RecvBinaryMessage(message);
  });
  statusTimer_ = utils::StartTimeFor(weak, &Wrapper::updateMinerStatus, options_.statusPeriod.count());
  // The first report does not wait for a timer tick; statusMu_ keeps it from overlapping the
  // timer.
  guarded(&Wrapper::updateMinerStatus);
  guarded(&Wrapper::updateApiKey);
  scanTimer_ = utils::StartTimeFor(weak, &Wrapper::scanPath, options_.scanPeriod.count());
  return {};
}

void Wrapper::LoadPaths() {
  const auto config = options_.config->Load();  // held for the loop: an update may publish a new one
  for (const std::string& path : config->Path) {
    logging::CPrint(logging::kDebug, "add path", {{"path", path}});
    if (auto added = miner_->AddPath(path); !added) {
      logging::CPrint(logging::kError, "add path fail", {{"path", path}, {"error", added.error()}});
    }
  }
  // Called even when some paths failed to add.
  miner_->LoadDone();
}

void Wrapper::updateApiKey() {
  // The key is sent under "x-account".
  Facade()->SetProxyInfo(utils::Map{{"x-account", options_.config->Load()->ApiKey}});
}

// The timers are waited for once the connection has gone: a status report
// may be blocked behind a write that the pool does not read.
void Wrapper::Stop() {
  stop_.request_stop();
  // The miner stops before the facade closes, so no new attempts are sent on a closing connection.
  if (miner_) miner_->Stop();
  if (auto facade = Facade()) facade->Close();
  if (statusTimer_) statusTimer_->Close();
  if (scanTimer_) scanTimer_->Close();
}

void Wrapper::EnterGUI() {
  if (miner_) miner_->EnterGUI();
}

void Wrapper::OnMiningInfo(server::basic::Job value) {
  const auto parsed = chain::ParseMiningInfo(std::move(value), *options_.engine);
  if (!parsed) {
    // The current job goes on: a job the miner cannot take must not stop it.
    logging::CPrintLimited(logging::kError, "parse mining info fail", {{"error", parsed.error()}});
    return;
  }
  const std::shared_ptr<const chain::MiningInfo>& job = *parsed;
  // A job equal to the current one is dropped before the miner sees it.
  if (const auto current = miningInfo_.load(); current && job->IsSame(*current)) return;
  if (auto taken = miner_->NewMiningInfo(job); !taken) {
    logging::CPrintLimited(logging::kError, "miner process mining info", {{"error", taken.error()}});
    return;
  }
  const entity::Params status = miner_->MinerStatus();
  // The job is stored only after the miner took it, so a refused job that arrives again is
  // retried, not skipped as a duplicate.
  miningInfo_.store(job);
  // With no "console" object, the log line holds only height, jobId and difficulty.
  nlohmann::json console = status.GetObject("console").value_or(entity::Params()).Json();
  console["height"] = job->GetHeight();
  console["jobId"] = job->GetJobId();
  console["difficulty"] = job->GetDifficulty();
  if (miner_->ShowMiningInfoLog()) logging::CPrintLimited(logging::kInfo, "new mining info", FieldsOf(console));
  if (const std::string error = status.GetString("error"); !error.empty()) {
    logging::CPrintLimited(logging::kError, error, {}, "miner status error");
  }
}

void Wrapper::updateMinerStatus() {
  std::lock_guard hold(statusMu_);
  const std::int64_t interval = StatusInterval();
  // Example with an interval of 60000: last report at 1000000 ms and now 1050000 ms gives 50000 ≤
  // 60000, so no report. The zero start lets the first call through.
  if (NowMs() - preUpdateStatusTime_ <= interval) return;
  // Without a job the timestamp is left unchanged, so the next tick tries again.
  if (!miningInfo_.load()) return;
  miner_->UpdateStatus();
  // The time is taken after UpdateStatus, so that call's own duration is not counted in the next
  // interval.
  preUpdateStatusTime_ = NowMs();
  // The miner's capacity is what the summary shows as its speed.
  const std::string speed = std::to_string(miner_->GetCapacity());
  Summary().SetHashSpeed(std::vector<std::string>{speed});
  Summary().SetTotalSpeed(speed);
}

void Wrapper::scanPath() {
  const auto config = options_.config->Load();
  // A ScanMinute of 0 or less falls back to 600 seconds.
  std::int64_t period = config->ScanMinute * 60;
  if (period <= 0) period = kDefaultScanSeconds;
  if (!config->ScanPath) return;
  const std::int64_t now = NowMs() / 1000;
  // Example: last scan at 500, now 1000, period 600 gives 500 < 600, so no scan yet.
  if (now - preScanPath_ < period) return;
  miner_->ScanPath();
  preScanPath_ = now;
}

void Wrapper::Status(utils::Map fields) {
  const auto job = miningInfo_.load();
  const auto facade = Facade();
  if (!job || !facade) return;
  // Built from one config snapshot. The body is sent as "_body", the signature as "t" and the job
  // id as "id".
  const StatusReport report =
      BuildStatusReport(std::move(fields), *options_.config->Load(), *miner_, *job, options_.metrics);
  facade->Status(utils::Map{{"_body", report.body}}, utils::Map{{"t", report.signature}, {"id", report.jobId}});
}

std::uint32_t Wrapper::GetUid() { return uid_; }

std::int64_t Wrapper::GetUploadPubKeyInterval() {
  const auto line = Line();
  // Without a line the interval is 14400.
  return line ? line->GetUploadPublicKeyInterval() : kDefaultUploadPubKeyInterval;
}

std::shared_ptr<const server::line::Line> Wrapper::Line() {
  const auto facade = Facade();
  return facade ? facade->Line() : nullptr;
}

std::expected<entity::BinaryMessage, base::Error> Wrapper::Request(std::span<const std::uint8_t> bytes,
                                                                   constDef::CoinName coin,
                                                                   const std::function<void()>& waiting) {
  const auto facade = Facade();
  if (!facade) return std::unexpected<base::Error>("server is null");
  return facade->Request(bytes, coin, waiting);
}

void Wrapper::SendBinary(std::span<const std::uint8_t> bytes) {
  // The bytes are copied out of the span before the facade takes them.
  if (auto facade = Facade()) facade->SendBinary({bytes.begin(), bytes.end()});
}

void Wrapper::SubmitProof(std::span<const std::uint8_t> bytes) {
  if (auto facade = Facade()) facade->SubmitProof({bytes.begin(), bytes.end()});
}

std::int64_t Wrapper::StatusInterval() {
  const auto facade = Facade();
  return facade ? facade->GetStatusInterval() : server::kDefaultStatusInterval;
}

void Wrapper::Submit(utils::Map fields) {
  const auto facade = Facade();
  if (!facade) return;
  // Every submission carries the current miner name from the latest config.
  facade->Submit(fields, utils::Map{{"X-Minername", options_.config->Load()->MinerName}});
}

}  // namespace client::miner
