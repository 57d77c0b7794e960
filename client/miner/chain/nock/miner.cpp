#include "miner/chain/nock/miner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "logging/limited.h"
#include "logging/logging.h"
#include "miner/chain/nock/task.h"
#include "utils/base64.h"
#include "utils/new_thread.h"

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

}  // namespace

Miner::Miner(MinerOptions options)
    : options_(std::move(options)), hashRate_(std::make_unique<util::HashSpeedCalculator>()) {}

Miner::~Miner() {
  Stop();
  std::unique_lock lock(submissionsMu_);
  submissionsChanged_.wait(lock, [this] { return submissionsInFlight_ == 0; });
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

// The job is replaced before the cancel, so that a thread whose attempt the
// cancel cuts short finds the new job at its next pass and starts no attempt
// on the old one.
base::Status Miner::NewMiningInfo(std::shared_ptr<const MiningInfo> info) {
  const bool replaced = miningInfo_.Replace(std::move(info));
  {
    std::lock_guard lock(wakeMu_);
    ++jobsGiven_;
  }
  wake_.notify_all();
  if (replaced) Cancel();
  return {};
}

base::Status Miner::Start() {
  plan_ = PlanThreads(*options_.config->Load(), options_.threadsFlag, api::LogicalCpuCount(*options_.engine));
  logging::CPrint(logging::kInfo, "start mining",
                  {{"thread_num", plan_.threadNum},
                   {"cpu_affinity_start", plan_.cpuAffinityStart},
                   {"cpu_affinity_step", plan_.cpuAffinityStep},
                   {"kernel", KernelText(options_.kernel)}});
  hashRate_->Start();
  threads_.reserve(static_cast<std::size_t>(std::max<std::int64_t>(plan_.threadNum, 0)));
  for (std::int64_t i = 0; i < plan_.threadNum; ++i) {
    auto started = utils::NewThread([this, i] { RunMiningThread(i); });
    if (!started) {
      logging::CPrint(logging::kError, "start mining thread fail", {{"thread", i}, {"error", started.error()}});
      continue;
    }
    threads_.push_back(std::move(*started));
  }
  speedTimer_ = utils::StartTime([this] { updateHashRate(); }, options_.speedLogPeriodMs);
  return {};
}

// The program closes the connection once the stop returns, so a proof the
// cancelled attempt has found all the same goes out before.
void Miner::Stop() {
  std::lock_guard stopping(stopMu_);
  {
    std::lock_guard lock(wakeMu_);
    stopping_ = true;
  }
  wake_.notify_all();
  {
    // A thread waiting for submission room checks the stop under this lock.
    std::lock_guard lock(submissionsMu_);
    submissionsChanged_.notify_all();
  }
  Cancel();
  {
    std::lock_guard lock(minersMu_);
    if (selfTestMiner_) selfTestMiner_->Cancel();
  }
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  {
    std::unique_lock lock(submissionsMu_);
    submissionsChanged_.wait(lock, [this] { return submissionsNotHandedOn_ == 0; });
  }
  if (speedTimer_) speedTimer_->Close();
}

void Miner::RunMiningThread(std::int64_t thread) {
  ThreadState state;
  state.jobsSeen = jobsGiven_;
  auto engineMiner = CreateEngineMiner(thread, state);
  while (engineMiner && !stopping_) {
    if (Pass(*engineMiner, state)) continue;
    logging::CPrint(logging::kError, "engine miner ended, creating a new one",
                    {{"thread", thread}, {"core", plan_.CoreOf(thread)}});
    removeMiner(thread);
    engineMiner.reset();
    engineMiner = CreateEngineMiner(thread, state);
  }
  removeMiner(thread);
}

bool Miner::Pass(const api::NockMiner& engineMiner, ThreadState& state) {
  state.jobsSeen = jobsGiven_;
  const std::shared_ptr<const MiningInfo> job = miningInfo_.Load();
  if (!job) {
    Pause(options_.pause);
    return true;
  }
  // Any new record, even one with the job id of the last, gets its own task.
  if (job != state.job) {
    state.job = job;
    logging::CPrintLimited(logging::kDebug, "New job received", {{"job_id", job->GetJobId()}});
    state.task = EncodeTask(TaskOf(*job));
    state.nonce.clear();
  }
  if (state.nonce.empty() && !DrawNonce(state)) return true;
  return Attempt(engineMiner, state);
}

// An attempt never starts without a known nonce, so a found proof can
// always be submitted with the nonce it was found from.
bool Miner::DrawNonce(ThreadState& state) {
  auto nonce = DrawnNonce(*options_.engine);
  if (!nonce) {
    logging::CPrint(logging::kError, "RandomNonce error", {{"err", nonce.error()}});
    Pause(options_.pause);
    return false;
  }
  state.nonce = std::move(*nonce);
  return true;
}

bool Miner::Attempt(const api::NockMiner& engineMiner, ThreadState& state) {
  const std::uint64_t mark = CancelMark();
  auto output = engineMiner.MiningOnce(BytesOf(state.task), BytesOf(utils::Base64Encode(state.nonce)));
  if (!output) return AttemptFailed(engineMiner, state, output.error(), CancelledSince(mark));
  miningInfo_.Mined(state.job);
  state.creationWait = {};
  state.endedOn.reset();
  if (output->result.empty()) {
    state.nonce = std::move(output->nextNonce);
  } else {
    Submit({.jobId = state.job->GetJobId(),
            .nonce = std::exchange(state.nonce, {}),
            .result = std::move(output->result),
            .nextNonce = std::move(output->nextNonce),
            .minerName = options_.config->Load()->MinerName});
  }
  hashRate_->IncrementHashCount(1);
  return true;
}

// The nonce is forgotten whatever the cause. An attempt that a new job
// interrupted, or whose job another thread dropped meanwhile, failed as
// expected: the thread goes straight on to the current job.
bool Miner::AttemptFailed(const api::NockMiner& engineMiner, ThreadState& state, const std::string& error,
                          bool interrupted) {
  state.nonce.clear();
  // A closed miner can no more mine than one whose serf has ended.
  if (const auto ended = engineMiner.SerfHasEnded(); !ended || *ended) {
    SerfEnded(state, error);
    return false;
  }
  if (!interrupted && RefuseJob(state.job, error)) return true;
  if (interrupted || miningInfo_.Load() != state.job) {
    logging::CPrintLimited(logging::kDebug, "Mining error", {{"err", error}}, "Mining error (interrupted)");
    return true;
  }
  logging::CPrintLimited(logging::kError, "Mining error", {{"err", error}});
  Pause(options_.pause);
  return true;
}

// A serf may end on a job once for a cause of its own (the room earlier jobs
// took, say); a job on which the serf of the next engine miner ends as well,
// before any attempt has succeeded, would end every one, and is dropped. The
// engine is to blame only when the job can be mined (an attempt on it
// succeeded) and is still current: a job dropped or replaced costs the next
// creation no wait.
void Miner::SerfEnded(ThreadState& state, const std::string& error) {
  if (state.endedOn != state.job) {
    state.endedOn = state.job;
    return;
  }
  if (RefuseJob(state.job, error + "; the engine miner's serf thread ended")) return;
  if (miningInfo_.Load() == state.job) state.creationWait = Longer(state.creationWait);
}

bool Miner::RefuseJob(const std::shared_ptr<const MiningInfo>& job, const std::string& error) {
  if (!miningInfo_.Refuse(job)) return false;
  logging::CPrintLimited(logging::kError, "engine refused mining info", {{"job_id", job->GetJobId()}, {"err", error}});
  return true;
}

Miner::EngineMiner Miner::CreateEngineMiner(std::int64_t thread, ThreadState& state) {
  while (true) {
    PauseBeforeCreation(state);
    if (stopping_) return nullptr;
    auto engineMiner = NewEngineMiner(thread);
    if (!engineMiner) {
      state.creationWait = Longer(state.creationWait);
      continue;
    }
    if (!Tested(*engineMiner)) return nullptr;
    addMiner(thread, engineMiner);
    return engineMiner;
  }
}

std::chrono::milliseconds Miner::Longer(std::chrono::milliseconds wait) const {
  return wait.count() == 0 ? options_.firstCreationWait : std::min(2 * wait, options_.longestCreationWait);
}

Miner::EngineMiner Miner::NewEngineMiner(std::int64_t thread) {
  auto created = api::NewNockMiner(plan_.CoreOf(thread), *options_.engine);
  if (!created) {
    logging::CPrint(logging::kError, "NewNockMiner error", {{"err", created.error()}, {"thread", thread}});
    return nullptr;
  }
  return std::make_shared<api::NockMiner>(std::move(*created));
}

bool Miner::Tested(const api::NockMiner& engineMiner) {
  if (selfTestDue_.exchange(false)) return SelfTest(engineMiner);
  std::unique_lock lock(wakeMu_);
  wake_.wait(lock, [this] { return selfTestPassed_ || stopping_; });
  return selfTestPassed_;
}

// Only the miner's end interrupts the test, and an interrupted test proves
// nothing: the thread ends. No job reaches the miner under test, so that
// jobs coming faster than an attempt cannot keep the test from ending.
bool Miner::SelfTest(const api::NockMiner& engineMiner) {
  {
    std::lock_guard lock(minersMu_);
    if (stopping_) return false;
    selfTestMiner_ = &engineMiner;
  }
  const bool passed = VerifyMiner(engineMiner, options_.selfTest, [this] { return stopping_.load(); });
  {
    std::lock_guard lock(minersMu_);
    selfTestMiner_ = nullptr;
  }
  if (!passed) return false;
  {
    std::lock_guard lock(wakeMu_);
    selfTestPassed_ = true;
  }
  wake_.notify_all();
  return true;
}

void Miner::Submit(Submission submission) {
  const std::uint32_t jobId = submission.jobId;
  TakeSubmissionRoom();
  auto started =
      utils::NewThread([this, submission = std::move(submission)]() mutable { submitNonce(std::move(submission)); });
  if (!started) {
    logging::CPrint(logging::kError, "start submit thread fail", {{"job_id", jobId}, {"error", started.error()}});
    HandedOn();
    SubmissionEnded();
    return;
  }
  started->detach();
}

// The stop waits for the thread that waits here, and so for no answer: the
// room it waits for may come only with the answer to another submission.
void Miner::TakeSubmissionRoom() {
  std::unique_lock lock(submissionsMu_);
  submissionsChanged_.wait(lock,
                           [this] { return submissionsInFlight_ < options_.maxSubmissionsInFlight || stopping_; });
  ++submissionsInFlight_;
  ++submissionsNotHandedOn_;
}

void Miner::submitNonce(Submission submission) {
  const std::uint32_t jobId = submission.jobId;
  const auto message = EncodeSubmission(submission);
  if (!message) {
    HandedOn();
    logging::CPrint(logging::kError, "submit error", {{"error", message.error()}});
  } else {
    bool waiting = false;
    auto reply = options_.service->Request(*message, constDef::kNock, [&] {
      waiting = true;
      HandedOn();
    });
    if (!waiting) HandedOn();
    // The last line of a submission says how it ended: answered, or why not
    // (the pool's refusal, a time-out, a drop at shutdown).
    if (!reply) {
      logging::CPrint(logging::kError, "submit proof error", {{"job_id", jobId}, {"error", reply.error()}});
    } else {
      logging::CPrint(logging::kInfo, "submit proof", {{"job_id", jobId}});
    }
  }
  SubmissionEnded();
}

void Miner::HandedOn() {
  std::lock_guard lock(submissionsMu_);
  --submissionsNotHandedOn_;
  submissionsChanged_.notify_all();
}

// Notified under the lock: the last submission's notice may let the miner's
// end go on, which destroys the condition.
void Miner::SubmissionEnded() {
  std::lock_guard lock(submissionsMu_);
  --submissionsInFlight_;
  submissionsChanged_.notify_all();
}

void Miner::addMiner(std::int64_t thread, EngineMiner engineMiner) {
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

std::uint64_t Miner::CancelMark() const { return cancelsEnded_; }
bool Miner::CancelledSince(std::uint64_t mark) const { return cancelsBegun_ != mark; }

void Miner::Cancel() {
  ++cancelsBegun_;
  const auto start = std::chrono::steady_clock::now();
  logging::CPrintLimited(logging::kDebug, "Cancel miner");
  {
    std::lock_guard lock(minersMu_);
    for (const auto& [thread, engineMiner] : miners_) {
      if (engineMiner->Cancel()) {
        logging::CPrintLimited(logging::kDebug, "Mining cancelled for core", {{"core", thread}});
      } else {
        logging::CPrintLimited(logging::kDebug, "Cancel miner failed", {{"core", thread}});
      }
    }
  }
  ++cancelsEnded_;
  logging::CPrintLimited(logging::kDebug, "Cancel miner finished",
                         {{"duration", Milliseconds(std::chrono::steady_clock::now() - start)}});
}

void Miner::updateHashRate() {
  logging::CPrint(logging::kInfo, "Speed",
                  {{"5min", hashRate_->GetSpeed5Minutes()},
                   {"10min", hashRate_->GetSpeed10Minutes()},
                   {"Average", hashRate_->AverageHashCount()}});
}

void Miner::Pause(std::chrono::milliseconds wait) {
  std::unique_lock lock(wakeMu_);
  wake_.wait_for(lock, wait, [this] { return stopping_.load(); });
}

void Miner::PauseBeforeCreation(ThreadState& state) {
  std::unique_lock lock(wakeMu_);
  wake_.wait_for(lock, state.creationWait, [&] { return stopping_ || jobsGiven_ != state.jobsSeen; });
  state.jobsSeen = jobsGiven_;
}

}  // namespace client::miner::chain::nock
