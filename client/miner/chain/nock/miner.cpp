#include "miner/chain/nock/miner.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "logging/logging.h"
#include "miner/chain/nock/task.h"
#include "utils/base64.h"

namespace client::miner::chain::nock {
namespace {

namespace api = pkg::nock::api;

std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string TwoDecimals(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.02f", x);
  return text;
}

std::string Milliseconds(std::chrono::steady_clock::duration elapsed) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3fms", std::chrono::duration<double, std::milli>(elapsed).count());
  return text;
}

// A fresh nonce's jam bytes; the engine draws it as noun text.
std::expected<Bytes, std::string> DrawnNonce(const api::Engine& engine) {
  const auto text = api::RandomNonce(engine);
  if (!text) return std::unexpected(text.error());
  auto bytes = utils::Base64Decode(*text);
  if (!bytes) return std::unexpected(bytes.error());
  if (bytes->empty()) return std::unexpected<std::string>("empty nonce");
  return bytes;
}

bool IsComplete(const MiningInfo& job) {
  return !job.GetBlockHeader().empty() && !job.GetTarget().empty() && !job.GetVersion().empty() &&
         job.GetPowLen() != 0;
}

}  // namespace

Miner::Miner(MinerOptions options)
    : options_(std::move(options)),
      hashRate_(std::make_unique<util::HashSpeedCalculator>()),
      submissionRoom_(options_.maxSubmissionsInFlight) {}

Miner::~Miner() {
  Stop();
  Cancel();
  for (auto& thread : threads_) thread.join();
  // Every permit back: no submission is in flight any more.
  for (int i = 0; i < options_.maxSubmissionsInFlight; ++i) submissionRoom_.acquire();
}

std::uint64_t Miner::GetCapacity() { return static_cast<std::uint64_t>(hashRate_->AverageHashCount()); }
std::uint64_t Miner::GetRealCapacity() { return GetCapacity(); }
bool Miner::ShowMiningInfoLog() { return true; }
void Miner::UpdateStatus() { options_.service->Status(utils::Map(utils::Entries{})); }

entity::Params Miner::MinerStatus() {
  const auto config = options_.config->Load();
  const double speed = hashRate_->AverageHashCount();
  entity::Params status;
  status.Set("detail", nlohmann::json::array());
  status.Set("capacity", TwoDecimals(speed));
  status.Set("miner_name", config->MinerName);
  status.Set("task", "");
  status.Set("task_normal", "");
  status.Set("api_key", config->ApiKey);
  status.Set("scan_path", config->ScanPath);
  status.Set("scan_minute", config->ScanMinute);
  status.Set("scan_consume", std::int64_t{0});
  status.Set("scan_time_limit", 0);
  status.Set("console", {{"speed", TwoDecimals(speed) + " P/m"}});
  return status;
}

base::Status Miner::NewMiningInfo(std::shared_ptr<const MiningInfo> info) {
  if (miningInfo_.load()) Cancel();
  miningInfo_.store(std::move(info));
  return {};
}

base::Status Miner::Start() {
  plan_ = PlanThreads(*options_.config->Load(), options_.threadsFlag, options_.topology());
  logging::CPrint(logging::kInfo, "start mining",
                  {{"thread_num", plan_.threadNum},
                   {"cpu_affinity_start", plan_.cpuAffinityStart},
                   {"cpu_affinity_step", plan_.cpuAffinityStep}});
  for (std::int64_t i = 0; i < plan_.threadNum; ++i) threads_.emplace_back([this, i] { RunMiningThread(i); });
  speedTimer_ = utils::StartTime([this] { updateHashRate(); }, options_.speedLogPeriodMs);
  return {};
}

void Miner::Stop() {
  {
    std::lock_guard lock(stopMu_);
    stopping_ = true;
  }
  stopCv_.notify_all();
  if (speedTimer_) speedTimer_->Close();
}

void Miner::RunMiningThread(std::int64_t thread) {
  auto created = api::NewNockMiner(plan_.CoreOf(thread), *options_.engine);
  if (!created) {
    logging::CPrint(logging::kError, "NewNockMiner error", {{"err", created.error()}});
    return;
  }
  auto engineMiner = std::make_shared<api::NockMiner>(std::move(*created));
  addMiner(thread, engineMiner);
  if (thread == 0) VerifyMiner(*engineMiner, options_.selfTest);
  ThreadState state;
  while (!stopping_) Pass(*engineMiner, state);
  removeMiner(thread);
}

// One pass: waits (for a complete job or a nonce) or makes one attempt.
void Miner::Pass(const api::NockMiner& engineMiner, ThreadState& state) {
  const std::shared_ptr<const MiningInfo> job = miningInfo_.load();
  if (!job) {
    Pause();
    return;
  }
  if (!IsComplete(*job)) {
    logging::CPrint(logging::kError, "Mining info is incomplete",
                    {{"block_header", job->GetBlockHeader()},
                     {"target", job->GetTarget()},
                     {"pow_len", job->GetPowLen()},
                     {"version", job->GetVersion()}});
    Pause();
    return;
  }
  // Any new record, even one with the job id of the last, gets its own task.
  if (job != state.job) {
    state.job = job;
    logging::CPrint(logging::kDebug, "New job received", {{"job_id", job->GetJobId()}});
    state.task = EncodeTask(TaskOf(*job));
    state.nonce.clear();
  }
  if (state.nonce.empty() && !DrawNonce(state)) return;
  Attempt(engineMiner, state);
}

// An attempt never starts without a known nonce, so a found proof can
// always be submitted with the nonce it was found from.
bool Miner::DrawNonce(ThreadState& state) {
  auto nonce = DrawnNonce(*options_.engine);
  if (!nonce) {
    logging::CPrint(logging::kError, "RandomNonce error", {{"err", nonce.error()}});
    Pause();
    return false;
  }
  state.nonce = std::move(*nonce);
  return true;
}

void Miner::Attempt(const api::NockMiner& engineMiner, ThreadState& state) {
  auto output = engineMiner.MiningOnce(BytesOf(state.task), BytesOf(utils::Base64Encode(state.nonce)));
  if (!output) {
    logging::CPrint(logging::kError, "Mining error", {{"err", output.error()}});
    state.nonce.clear();
    Pause();
    return;
  }
  if (!output->result.empty()) {
    Submit({.jobId = state.job->GetJobId(),
            .nonce = state.nonce,
            .result = std::move(output->result),
            .nextNonce = output->nextNonce,
            .minerName = options_.config->Load()->MinerName});
  }
  state.nonce = std::move(output->nextNonce);
  hashRate_->IncrementHashCount(1);
}

void Miner::Submit(Submission submission) {
  submissionRoom_.acquire();
  std::thread([this, submission = std::move(submission)]() mutable { submitNonce(std::move(submission)); }).detach();
}

void Miner::submitNonce(Submission submission) {
  const std::uint32_t jobId = submission.jobId;
  if (const auto message = EncodeSubmission(submission); !message) {
    logging::CPrint(logging::kError, "submit error", {{"error", message.error()}});
  } else {
    // The last line of a submission says how it ended: answered, or why not
    // (the pool's refusal, a time-out, a drop at shutdown).
    if (auto reply = options_.service->Request(*message, constDef::kNock); !reply) {
      logging::CPrint(logging::kError, "submit proof error", {{"job_id", jobId}, {"error", reply.error()}});
    } else {
      logging::CPrint(logging::kInfo, "submit proof", {{"job_id", jobId}});
    }
  }
  submissionRoom_.release();
}

void Miner::addMiner(std::int64_t thread, std::shared_ptr<api::NockMiner> engineMiner) {
  std::lock_guard lock(minersMu_);
  if (!miners_.emplace(thread, std::move(engineMiner)).second) {
    logging::CPrint(logging::kWarn, "Miner already exists for core", {{"core", thread}});
    return;
  }
  logging::CPrint(logging::kDebug, "Miner added for core", {{"core", thread}});
}

void Miner::removeMiner(std::int64_t thread) {
  std::lock_guard lock(minersMu_);
  miners_.erase(thread);
}

void Miner::Cancel() {
  const auto start = std::chrono::steady_clock::now();
  logging::CPrint(logging::kDebug, "Cancel miner");
  {
    std::lock_guard lock(minersMu_);
    for (const auto& [thread, engineMiner] : miners_) {
      if (engineMiner->Cancel()) {
        logging::CPrint(logging::kDebug, "Mining cancelled for core", {{"core", thread}});
      } else {
        logging::CPrint(logging::kDebug, "Cancel miner failed", {{"core", thread}});
      }
    }
  }
  logging::CPrint(logging::kDebug, "Cancel miner finished",
                  {{"duration", Milliseconds(std::chrono::steady_clock::now() - start)}});
}

void Miner::updateHashRate() {
  logging::CPrint(logging::kInfo, "Speed",
                  {{"5min", hashRate_->GetSpeed5Minutes()},
                   {"10min", hashRate_->GetSpeed10Minutes()},
                   {"Average", hashRate_->AverageHashCount()}});
}

void Miner::Pause() {
  std::unique_lock lock(stopMu_);
  stopCv_.wait_for(lock, options_.pause, [this] { return stopping_.load(); });
}

}  // namespace client::miner::chain::nock
