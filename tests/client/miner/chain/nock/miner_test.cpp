#include "miner/chain/nock/miner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "client/fake_engine.h"
#include "client/gate.h"
#include "client/log_lines.h"
#include "client/miner/chain/nock/test_vector.h"
#include "client/stdout_file.h"
#include "client/thread_starts.h"
#include "message/nock/message.pb.h"
#include "miner/chain/nock/current_job.h"
#include "miner/chain/parse_mining_info.h"
#include "utils/base58.h"
#include "utils/base64.h"

namespace client::miner::chain::nock {
namespace {

using test_support::Bytes;
using test_support::Fake;
using test_support::HasLine;

bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The first cancel of the engine, which its hooks may wait for. Shared with
// the hooks, which the miner may call until it goes.
class CancelSignal {
 public:
  // True for the first cancel.
  bool Cancel() {
    {
      std::lock_guard lock(mu_);
      if (cancelled_) return false;
      cancelled_ = true;
    }
    changed_.notify_all();
    return true;
  }
  bool Cancelled() {
    std::lock_guard lock(mu_);
    return cancelled_;
  }
  void Wait() {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [this] { return cancelled_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool cancelled_ = false;
};

// Job 1's attempts that begin before the engine's first cancel run until it,
// and fail.
std::int32_t FailJob1AtTheCancel(CancelSignal& signal, const nlohmann::json& task, Bytes& next) {
  next = {1};
  if (task["job_id"] != 1 || signal.Cancelled()) return 0;
  signal.Wait();
  return -4;
}

// Binary requests as the miner hands them to the wrapper.
class RecordingService : public base::Service {
 public:
  std::uint32_t GetUid() override { return 0; }
  std::int64_t GetUploadPubKeyInterval() override { return 14400; }
  std::shared_ptr<const server::line::Line> Line() override { return nullptr; }
  std::expected<entity::BinaryMessage, base::Error> Request(std::span<const std::uint8_t> bytes,
                                                            constDef::CoinName coin,
                                                            const std::function<void()>& waiting) override {
    {
      std::lock_guard lock(mu);
      mostInFlight = std::max(mostInFlight, ++inFlight);
    }
    waiting();
    gate.Pass();
    std::lock_guard lock(mu);
    --inFlight;
    requests.emplace_back(Bytes(bytes.begin(), bytes.end()), coin);
    if (refusal) return std::unexpected(*refusal);
    return entity::BinaryMessage();
  }
  void SendBinary(std::span<const std::uint8_t>) override {}
  void Status(utils::Map) override { ++statusCalls; }
  std::int64_t StatusInterval() override { return 60000; }
  void Stop() override {}
  void Submit(utils::Map) override {}
  void SubmitProof(std::span<const std::uint8_t>) override {}

  // While shut, requests wait as on a pool that has not answered yet.
  test_support::Gate gate;
  std::mutex mu;
  std::optional<std::string> refusal;  // the error every request gets, if set
  int inFlight = 0;      // requests waiting for their answer
  int mostInFlight = 0;  // the most that ever waited at once
  std::vector<std::pair<Bytes, constDef::CoinName>> requests;
  std::atomic<int> statusCalls{0};
};

// One attempt as the engine saw it.
struct Seen {
  nlohmann::json task;
  std::string nonce;
  std::int32_t core;  // of the engine miner that made it
  int serial;         // that engine miner's place in the order of creation
};

class NockMinerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fake().Reset();
    config_->Update([](config::MiningConfig& c) {
      c.MinerName = "rig-7";
      c.ApiKey = "key";
      c.ScanMinute = 5;
    });
    // Attempts not found by the test's own rule go on from the next nonce.
    SetStep([](const nlohmann::json&, const std::string& nonce, Bytes&, Bytes& next) {
      next = {static_cast<std::uint8_t>(nonce.size())};
      return 0;
    });
  }
  void TearDown() override {
    service_.gate.Open();  // the miner's destruction waits for its submissions
    miner_.reset();
  }

  // The engine answers the self-test itself and hands every other attempt to
  // `rule`, after recording it.
  void SetStep(std::function<std::int32_t(const nlohmann::json&, const std::string&, Bytes&, Bytes&)> rule) {
    std::lock_guard lock(Fake().mu);
    Fake().step = [this, rule](::NockMiner* miner, const std::string& text, const std::string& nonce, Bytes& poke,
                               Bytes& next) {
      const auto task = nlohmann::json::parse(text);
      if (test_support::AnswerSelfTest(task, nonce, poke)) {
        selfTestCore_ = test_support::fake_engine::Of(miner).core;
        ++selfTests_;
        return selfTestOutcome_ ? selfTestOutcome_(poke) : 0;
      }
      {
        std::lock_guard seenLock(seenMu_);
        const auto& made = test_support::fake_engine::Of(miner);
        seen_.push_back({task, nonce, made.core, made.serial});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return rule(task, nonce, poke, next);
    };
  }

  Miner& StartMiner(std::int64_t threads = 1, SelfTestVector vector = test_support::TestVector()) {
    MinerOptions options;
    options.service = &service_;
    options.config = config_;
    options.engine = &test_support::FakeEngineTable();
    options.threadsFlag = threads;
    options.selfTest = std::move(vector);
    options.pause = std::chrono::milliseconds(5);
    options.firstCreationWait = firstCreationWait_;
    options.maxSubmissionsInFlight = submissionLimit_;
    miner_ = std::make_unique<Miner>(std::move(options));
    EXPECT_TRUE(miner_->Start());
    return *miner_;
  }

  // One thread mines job 1, whose every attempt finds a proof, for a pool
  // that answers none until the service's gate opens.
  void MineUnansweredWithTheSubmissionLimit(int limit) {
    SetStep([](const nlohmann::json&, const std::string&, Bytes& poke, Bytes& next) {
      poke = {0xde, 0xad};
      next = {7};
      return 0;
    });
    submissionLimit_ = limit;
    service_.gate.Shut();
    StartMiner();
    miner_->NewMiningInfo(Job(1, "aGRy"));
  }

  std::vector<Seen> SeenSoFar() {
    std::lock_guard lock(seenMu_);
    return {seen_.begin(), seen_.end()};
  }
  std::size_t SeenCount() {
    std::lock_guard lock(seenMu_);
    return seen_.size();
  }

  std::shared_ptr<MiningInfo> Job(std::uint32_t id, std::string header, std::string target = "dGd0",
                                  std::int32_t powLen = 64, std::string version = "dmVy") {
    ::nock::MiningInfo info;
    info.set_job_id(id);
    info.set_height(100 + id);
    info.set_block_header(std::move(header));
    info.set_version(std::move(version));
    info.set_target(std::move(target));
    info.set_pow_len(powLen);
    auto job = std::make_shared<MiningInfo>(test_support::FakeEngineTable());
    EXPECT_TRUE(job->Parse({info}));
    return job;
  }

  std::shared_ptr<config::SharedConfig> config_ = std::make_shared<config::SharedConfig>();
  RecordingService service_;
  std::atomic<int> counter_{0};  // for the engine hooks of a test; outlives the miner
  std::atomic<int> selfTests_{0};
  std::atomic<std::int32_t> selfTestCore_{-2};  // of the engine miner of the last self-test
  // The status of each self-test attempt, which may change the poke it
  // answers; none: the right answer.
  std::function<std::int32_t(Bytes& poke)> selfTestOutcome_;
  int submissionLimit_ = MinerOptions{}.maxSubmissionsInFlight;
  std::chrono::milliseconds firstCreationWait_{5};
  std::unique_ptr<Miner> miner_;
  std::mutex seenMu_;
  std::deque<Seen> seen_;
};

// Steps on the current job: "r2" replaces it with job 2, "m2" says an
// attempt on job 2 succeeded, "x2" refuses job 2; then the current job's id
// (0: none).
TEST(CurrentJobTest, ARefusedJobGivesWayToTheLastJobMined) {
  const struct {
    const char* name;
    std::vector<std::string> steps;
    std::uint32_t current;
  } cases[] = {
      {"back to the mined job past replaced ones", {"r1", "m1", "r2", "r3", "r4", "x4"}, 1},
      {"back to it after each refusal", {"r1", "m1", "r2", "x2", "r3", "x3"}, 1},
      {"a later mined job takes its place", {"r1", "m1", "r2", "m2", "r3", "x3"}, 2},
      {"none mined: the last replaced", {"r1", "r2", "r3", "x3"}, 2},
      {"an untried job gone back to, refused, leaves none", {"r1", "r2", "x2", "x1"}, 0},
      {"the first job refused leaves none", {"r1", "x1"}, 0},
      {"a mined job is never refused", {"r1", "m1", "x1"}, 1},
      {"only the current job is refused", {"r1", "m1", "r2", "r3", "x2"}, 3},
  };
  for (const auto& c : cases) {
    CurrentJob current;
    std::map<char, std::shared_ptr<const MiningInfo>> jobs;
    for (const std::string& step : c.steps) {
      auto& job = jobs[step[1]];
      if (!job) job = std::make_shared<MiningInfo>(test_support::FakeEngineTable());
      if (step[0] == 'r') current.Replace(job);
      if (step[0] == 'm') current.Mined(job);
      if (step[0] == 'x') current.Refuse(job);
    }
    const auto found = std::ranges::find_if(jobs, [&](const auto& entry) { return entry.second == current.Load(); });
    EXPECT_EQ(found == jobs.end() ? 0u : static_cast<std::uint32_t>(found->first - '0'), c.current) << c.name;
  }
}

TEST(ThreadPlanTest, ThreadCountAndCores) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> extra;
    std::int64_t flag;
    std::int64_t usableCpus;
    std::int64_t threads;
    std::vector<std::int32_t> firstCores;
    bool lowered = false;  // with a warning line
  };
  const Case cases[] = {
      {"one per usable CPU", {}, 0, 16, 16, {0, 1, 2, 15}},
      {"two usable CPUs: two threads", {}, 0, 2, 2, {0, 1}},
      {"start 2 step 2", {{"affinityStart", "2"}, {"affinityStep", "2"}}, 0, 16, 16, {2, 4, 6, 32}},
      {"negative start pins nothing", {{"affinityStart", "-1"}}, 0, 16, 16, {-1, -1, -1, -1}},
      {"step 0 becomes 1", {{"affinityStep", "0"}}, 0, 16, 16, {0, 1, 2, 15}},
      {"the flag wins over the parameter", {{"threads", "8"}}, 4, 16, 4, {0, 1, 2, 15}},
      {"a negative flag starts none", {}, -1, 16, 0, {}},
      {"4 per usable CPU at most", {}, 100000, 16, 64, {0, 1, 2, 15}, true},
      {"the bound itself stays", {}, 64, 16, 64, {}},
      {"a parameter above the bound", {{"threads", "65"}}, 0, 16, 64, {}, true},
      {"the bound of two usable CPUs", {}, 9, 2, 8, {}, true},
      {"never above 1024", {}, 5000, 512, 1024, {}, true},
      {"parameter 0 gives the default", {{"threads", "0"}}, 0, 16, 16, {}},
      {"parameter -3 gives the default", {{"threads", "-3"}}, 0, 16, 16, {}},
      {"a positive parameter", {{"threads", "3"}}, 0, 16, 3, {}},
  };
  for (const Case& c : cases) {
    config::MiningConfig config;
    for (const auto& [key, value] : c.extra) config.SetExtraParams(key, value);
    testing::internal::CaptureStdout();
    const ThreadPlan plan = PlanThreads(config, c.flag, c.usableCpus);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(plan.threadNum, c.threads) << c.name;
    EXPECT_EQ(log.find("level=warning msg=\"thread count lowered\"") != std::string::npos, c.lowered)
        << c.name << log;
    const std::int64_t probes[] = {0, 1, 2, 15};
    for (std::size_t i = 0; i < c.firstCores.size(); ++i) {
      EXPECT_EQ(plan.CoreOf(probes[i]), c.firstCores[i]) << c.name << " thread " << probes[i];
    }
  }
}

// Without a flag or a parameter the miner starts one thread per CPU the
// engine says the process may use.
TEST_F(NockMinerTest, TheDefaultIsOneThreadPerUsableCpu) {
  Fake().logicalCpus = 3;
  EXPECT_EQ(StartMiner(0).Plan().threadNum, 3);
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard lock(Fake().mu);
    return Fake().createdCores.size() == 3;
  }));
}

TEST_F(NockMinerTest, EachThreadCreatesItsEngineMinerForItsCore) {
  config_->Update([](config::MiningConfig& c) {
    c.SetExtraParams("affinityStart", "2");
    c.SetExtraParams("affinityStep", "2");
  });
  StartMiner(4);
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard lock(Fake().mu);
    return Fake().createdCores.size() == 4;
  }));
  std::vector<std::int32_t> cores = Fake().createdCores;
  std::sort(cores.begin(), cores.end());
  EXPECT_EQ(cores, (std::vector<std::int32_t>{2, 4, 6, 8}));
  miner_.reset();
  EXPECT_EQ(Fake().freedMiners, 4);
}

// The thread of core 1 gets no engine miner at its first two creations: it
// tries again after waits that double, and mines; the threads on either side
// of it mine meanwhile.
TEST_F(NockMinerTest, AnEngineMinerThatCannotBeCreatedIsTriedAgain) {
  // Shared with the engine's hooks, which the miner may call until it goes.
  const auto creations = std::make_shared<std::vector<std::chrono::steady_clock::time_point>>();  // under Fake().mu
  Fake().refuseCreate = [creations](std::int32_t core) {
    if (core != 1) return false;
    creations->push_back(std::chrono::steady_clock::now());
    return creations->size() <= 2;
  };
  test_support::StdoutFile out;
  firstCreationWait_ = std::chrono::milliseconds(40);
  StartMiner(3);
  // After the waits: a job ends a wait.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(Fake().mu);
    return creations->size() == 3;
  }));
  miner_->NewMiningInfo(Job(1, "aGRy"));
  const auto minedOn = [&](std::int32_t core) {
    const auto seen = SeenSoFar();
    return std::ranges::any_of(seen, [core](const Seen& s) { return s.core == core; });
  };
  ASSERT_TRUE(WaitFor([&] { return minedOn(0) && minedOn(1) && minedOn(2); }));
  {
    std::lock_guard lock(Fake().mu);
    ASSERT_EQ(creations->size(), 3u);
    EXPECT_GE((*creations)[1] - (*creations)[0], std::chrono::milliseconds(40));
    EXPECT_GE((*creations)[2] - (*creations)[1], std::chrono::milliseconds(80));
  }
  const std::string log = out.Text();
  EXPECT_EQ(test_support::Occurrences(log, "msg=\"NewNockMiner error\""), 2u) << log;
  EXPECT_TRUE(HasLine(log, {"level=error", "NewNockMiner error", "failed to create nock miner", "thread=1"})) << log;
}

// Thread 0 never gets an engine miner: the self-test runs on the first one
// created, thread 1's, once.
TEST_F(NockMinerTest, TheSelfTestRunsOnTheFirstEngineMinerCreated) {
  Fake().refuseCreate = [](std::int32_t core) { return core == 0; };
  StartMiner(2);
  miner_->NewMiningInfo(Job(1, "aGRy"));
  ASSERT_TRUE(WaitFor([&] { return SeenCount() >= 5; }));
  EXPECT_EQ(selfTests_, 1);
  EXPECT_EQ(selfTestCore_, 1);
}

// The self-test takes 50 ms and fails when an engine miner is cancelled
// meanwhile, as an interrupted attempt does, while jobs come every 20 ms. It
// passes at its first run, and neither thread mines before it has.
TEST_F(NockMinerTest, NoThreadMinesBeforeTheSelfTestPassesAndNoJobCutsItShort) {
  // Shared with the engine's hooks, which the miner may call until it goes.
  const auto cancelled = std::make_shared<std::atomic<bool>>(false);
  const auto passed = std::make_shared<std::atomic<bool>>(false);
  const auto early = std::make_shared<std::atomic<int>>(0);  // attempts before the pass
  Fake().cancel = [cancelled](::NockMiner*) {
    *cancelled = true;
    return 1;
  };
  selfTestOutcome_ = [cancelled, passed](Bytes&) {
    *cancelled = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (*cancelled) return -4;
    *passed = true;
    return 0;
  };
  SetStep([passed, early](const nlohmann::json&, const std::string&, Bytes&, Bytes& next) {
    if (!*passed) ++*early;
    next = {1};
    return 0;
  });
  StartMiner(2);
  std::atomic<bool> jobsDone{false};
  std::thread jobs([&] {
    for (std::uint32_t id = 1; !jobsDone; ++id) {
      miner_->NewMiningInfo(Job(id, "aGRy"));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto minedOn = [&](std::int32_t core) {
    const auto seen = SeenSoFar();
    return std::ranges::any_of(seen, [core](const Seen& s) { return s.core == core; });
  };
  const bool mined = WaitFor([&] { return minedOn(0) && minedOn(1); });
  jobsDone = true;
  jobs.join();
  ASSERT_TRUE(mined);
  EXPECT_EQ(selfTests_, 1);
  EXPECT_EQ(*early, 0);
}

// The miner's end cuts the self-test short: the test proves nothing then,
// the process goes on, and the thread that waited for the test ends with it.
TEST_F(NockMinerTest, TheMinersEndCutsTheSelfTestShort) {
  const auto signal = std::make_shared<CancelSignal>();
  Fake().cancel = [signal](::NockMiner*) { return signal->Cancel() ? 1 : 0; };
  selfTestOutcome_ = [signal](Bytes& poke) {
    signal->Wait();
    poke.clear();
    return -4;
  };
  StartMiner(2);
  miner_->NewMiningInfo(Job(1, "aGRy"));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(Fake().mu);
    return selfTests_ == 1 && Fake().createdCores.size() == 2;
  }));
  miner_.reset();
  EXPECT_TRUE(signal->Cancelled());
  EXPECT_EQ(SeenCount(), 0u);
  EXPECT_EQ(Fake().freedMiners, 2);
}

// The thread checks its engine, then passes with no job until it is stopped:
// the miner's destruction joins it.
TEST_F(NockMinerTest, SelfTestPassesAndNoJobMeansNoAttempt) {
  StartMiner();
  ASSERT_TRUE(WaitFor([&] { return selfTests_ == 1; }));
  miner_.reset();
  EXPECT_EQ(SeenCount(), 0u);
  EXPECT_EQ(Fake().freedMiners, 1);  // the thread went on past its self-test to its end
}

TEST_F(NockMinerTest, SelfTestMismatchStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SelfTestVector wrong = test_support::TestVector();
  wrong.expectedDigest = std::string(64, '0');
  EXPECT_DEATH(
      {
        StartMiner(1, wrong);
        std::this_thread::sleep_for(std::chrono::seconds(5));
      },
      "Expected result hash 0{64}, got "
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(NockMinerTest, SelfTestAttemptFailureStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Fake().step = [](::NockMiner*, const std::string&, const std::string&, Bytes&, Bytes&) { return -4; };
  EXPECT_DEATH(
      {
        StartMiner();
        std::this_thread::sleep_for(std::chrono::seconds(5));
      },
      "MiningOnce error: mining once operation failed");
}

TEST_F(NockMinerTest, AJobWithIdZeroIsMinedFromADrawnNonceThenFromTheEnginesNext) {
  StartMiner();
  miner_->NewMiningInfo(Job(0, "aGRy"));
  ASSERT_TRUE(WaitFor([&] { return SeenCount() >= 3; }));
  const auto seen = SeenSoFar();
  EXPECT_EQ(seen[0].task.dump(),
            R"({"block_header":"aGRy","job_id":0,"pow_len":64,"target":"dGd0","version":"dmVy"})");
  EXPECT_EQ(seen[0].nonce, "AQ==");  // the fake engine's random nonce
  // The step answers next = one byte holding the nonce text's length (4).
  EXPECT_EQ(seen[1].nonce, utils::Base64Encode(Bytes{4}));
  EXPECT_EQ(seen[2].nonce, utils::Base64Encode(Bytes{4}));
}

// A job the engine fails on before any attempt on it succeeded (an input
// too large for the engine, say) is refused once, by the first of the two
// threads to fail on it, and both go back to the job it replaced.
TEST_F(NockMinerTest, AJobTheEngineFailsOnIsDroppedForTheJobItReplaced) {
  SetStep([](const nlohmann::json& task, const std::string&, Bytes&, Bytes& next) {
    next = {1};
    return task["job_id"] == 2 ? -4 : 0;
  });
  test_support::StdoutFile out;
  StartMiner(2);
  miner_->NewMiningInfo(Job(1, "b2xk"));
  ASSERT_TRUE(WaitFor([&] { return SeenCount() >= 1; }));
  miner_->NewMiningInfo(Job(2, "Ymln"));
  const std::string refused = "msg=\"engine refused mining info\"";
  ASSERT_TRUE(WaitFor([&] { return HasLine(out.Text(), {refused, "job_id=2", "mining once operation failed"}); }));
  const auto attemptsOn = [&](int job) {
    const auto seen = SeenSoFar();
    return std::ranges::count_if(seen, [job](const Seen& s) { return s.task["job_id"] == job; });
  };
  // An attempt on job 2 that began while its cancel was under way counts as
  // cut short and is made again; once a thread is back on job 1 after the
  // refusal, it never takes job 2 up again.
  const std::size_t refusedAt = SeenCount();
  const auto backOnJob1 = [&](std::int32_t core) {
    const auto seen = SeenSoFar();
    return std::any_of(seen.begin() + static_cast<std::ptrdiff_t>(refusedAt), seen.end(),
                       [core](const Seen& s) { return s.core == core && s.task["job_id"] == 1; });
  };
  ASSERT_TRUE(WaitFor([&] { return backOnJob1(0) && backOnJob1(1); }));
  const auto triedOn2 = attemptsOn(2);
  const auto minedBefore = attemptsOn(1);
  ASSERT_TRUE(WaitFor([&] { return attemptsOn(1) >= minedBefore + 20; }));
  EXPECT_EQ(attemptsOn(2), triedOn2);
  const std::string log = out.Text();
  EXPECT_EQ(test_support::Occurrences(log, refused), 1u) << log;
  EXPECT_FALSE(HasLine(log, {"level=error", "msg=\"Mining error\""})) << log;
}

// The cancel of a new job finds the new job current: the thread whose
// attempt it cuts short makes its next attempt on the new job. (The engine's
// cancel waits for that attempt to begin, so a miner that made the job
// current only after its cancel would show an attempt on the old one.)
TEST_F(NockMinerTest, AnAttemptCutShortByANewJobIsFollowedByOneOnTheNewJob) {
  const auto signal = std::make_shared<CancelSignal>();
  Fake().cancel = [this, signal](::NockMiner*) {
    if (!signal->Cancel()) return 0;  // the miner's end
    const std::size_t before = SeenCount();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (SeenCount() == before && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 1;
  };
  SetStep([signal](const nlohmann::json& task, const std::string&, Bytes&, Bytes& next) {
    return FailJob1AtTheCancel(*signal, task, next);
  });
  StartMiner();
  miner_->NewMiningInfo(Job(1, "b2xk"));
  ASSERT_TRUE(WaitFor([&] { return SeenCount() >= 1; }));
  miner_->NewMiningInfo(Job(2, "bmV3"));
  ASSERT_TRUE(WaitFor([&] { return SeenCount() >= 2; }));
  const auto seen = SeenSoFar();
  EXPECT_EQ(seen[0].task["job_id"], 1);
  EXPECT_EQ(seen[1].task["job_id"], 2);
}

// Every attempt on job 1 fails once a cancel interrupts it, as an engine's
// interrupted step may: the failure belongs to the interrupted job, and the
// new job is mined.
TEST_F(NockMinerTest, AnInterruptedAttemptNeverDropsTheNewJob) {
  const auto signal = std::make_shared<CancelSignal>();
  Fake().cancel = [signal](::NockMiner*) {
    signal->Cancel();
    return 1;
  };
  SetStep([signal](const nlohmann::json& task, const std::string&, Bytes&, Bytes& next) {
    return FailJob1AtTheCancel(*signal, task, next);
  });
  test_support::StdoutFile out;
  StartMiner(2);
  miner_->NewMiningInfo(Job(1, "b2xk"));
  ASSERT_TRUE(WaitFor([&] { return SeenCount() >= 2; }));  // both threads wait inside job 1's step
  miner_->NewMiningInfo(Job(2, "bmV3"));
  ASSERT_TRUE(WaitFor([&] {
    const auto seen = SeenSoFar();
    return std::ranges::count_if(seen, [](const Seen& s) { return s.task["job_id"] == 2; }) >= 20;
  }));
  EXPECT_FALSE(HasLine(out.Text(), {"engine refused mining info"})) << out.Text();
}

// The first engine miner's serf ends at its first attempt. The thread frees
// it and creates a new one for the same core; the creations that fail are
// retried after waits that double, and the new miner mines the same job.
TEST_F(NockMinerTest, AnEngineMinerWhoseSerfEndedIsReplacedForTheSameCore) {
  config_->Update([](config::MiningConfig& c) { c.SetExtraParams("affinityStart", "3"); });
  // Shared with the engine's hooks, which the miner may call until it goes.
  const auto creations = std::make_shared<std::vector<std::chrono::steady_clock::time_point>>();  // under Fake().mu
  Fake().refuseCreate = [creations](std::int32_t) {
    creations->push_back(std::chrono::steady_clock::now());
    return creations->size() >= 2 && creations->size() <= 3;  // the first two new miners
  };
  // After the self-test, the first miner's serf ends at its first attempt.
  const auto ended = std::make_shared<std::atomic<bool>>(false);
  Fake().serfEnded = [ended](::NockMiner* miner) {
    return *ended && test_support::fake_engine::Of(miner).serial == 1;
  };
  SetStep([ended](const nlohmann::json&, const std::string&, Bytes&, Bytes& next) {
    next = {1};
    return ended->exchange(true) ? 0 : -4;
  });
  test_support::StdoutFile out;
  firstCreationWait_ = std::chrono::milliseconds(40);
  StartMiner();
  miner_->NewMiningInfo(Job(1, "b2xk"));
  ASSERT_TRUE(WaitFor([&] { return SeenCount() >= 4; }));
  const auto seen = SeenSoFar();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].serial, i == 0 ? 1 : 2);
    EXPECT_EQ(seen[i].core, 3);
    EXPECT_EQ(seen[i].task["job_id"], 1);
  }
  {
    std::lock_guard lock(Fake().mu);
    EXPECT_EQ(Fake().createdCores, (std::vector<std::int32_t>{3, 3}));
    EXPECT_EQ(Fake().freedMiners, 1);  // the ended one, before its replacement
    ASSERT_EQ(creations->size(), 4u);
    EXPECT_GE((*creations)[2] - (*creations)[1], std::chrono::milliseconds(40));
    EXPECT_GE((*creations)[3] - (*creations)[2], std::chrono::milliseconds(80));
  }
  const std::string log = out.Text();
  EXPECT_TRUE(HasLine(log, {"level=error", "engine miner ended, creating a new one", "thread=0", "core=3"})) << log;
  EXPECT_TRUE(HasLine(log, {"level=error", "NewNockMiner error", "thread=0"})) << log;
  EXPECT_FALSE(HasLine(log, {"engine refused mining info"})) << log;
}

// Jobs 2, 3 and 4 end the serf of every engine miner that attempts them,
// and come together. The serfs they end cost the creations no wait (the
// first wait would outlast the test), job 4 is dropped after two ended on
// it, and the threads go back to job 1, the last one mined; job 5 is mined
// at once.
TEST_F(NockMinerTest, JobsThatEndSerfsCostNoWaitAndGiveWayToTheLastJobMined) {
  const auto ends = [](const nlohmann::json& task) { return task["job_id"] >= 2 && task["job_id"] <= 4; };
  // A miner's serf has ended once it has attempted such a job.
  Fake().serfEnded = [this, ends](::NockMiner* miner) {
    const int serial = test_support::fake_engine::Of(miner).serial;
    std::lock_guard lock(seenMu_);
    return std::ranges::any_of(seen_, [&](const Seen& s) { return s.serial == serial && ends(s.task); });
  };
  SetStep([ends](const nlohmann::json& task, const std::string&, Bytes&, Bytes& next) {
    next = {1};
    return ends(task) ? -4 : 0;
  });
  firstCreationWait_ = std::chrono::minutes(1);
  const auto attemptsOn = [&](int job) {
    const auto seen = SeenSoFar();
    return std::ranges::count_if(seen, [job](const Seen& s) { return s.task["job_id"] == job; });
  };
  StartMiner(2);
  miner_->NewMiningInfo(Job(1, "b2xk"));
  // The third attempt of two threads begins after one has succeeded.
  ASSERT_TRUE(WaitFor([&] { return attemptsOn(1) >= 3; }));
  for (std::uint32_t id = 2; id <= 4; ++id) miner_->NewMiningInfo(Job(id, "ZW5k"));
  // Each thread may end one attempt on job 1 after job 4 came; the rest
  // come back to it.
  const auto minedBefore = attemptsOn(1);
  ASSERT_TRUE(WaitFor([&] { return attemptsOn(1) >= minedBefore + 10; }));
  miner_->NewMiningInfo(Job(5, "bmV3"));
  ASSERT_TRUE(WaitFor([&] { return attemptsOn(5) >= 10; }));
}

// A creation that failed makes the next one wait; a new job ends the wait.
TEST_F(NockMinerTest, ANewJobEndsTheWaitBeforeACreation) {
  const auto creations = std::make_shared<std::atomic<int>>(0);
  Fake().refuseCreate = [creations](std::int32_t) { return ++*creations == 1; };
  firstCreationWait_ = std::chrono::minutes(1);
  StartMiner();
  ASSERT_TRUE(WaitFor([&] { return *creations == 1; }));
  miner_->NewMiningInfo(Job(1, "aGRy"));
  ASSERT_TRUE(WaitFor([&] { return SeenCount() >= 1; }));
  EXPECT_EQ(*creations, 2);
}

TEST_F(NockMinerTest, AReplacementJobWithTheSameIdIsMinedWithItsOwnHeader) {
  Fake().cancel = [this](::NockMiner*) {
    ++counter_;
    return 1;
  };
  StartMiner();
  miner_->NewMiningInfo(Job(9, "b2xk"));
  ASSERT_TRUE(WaitFor([&] { return SeenCount() >= 1; }));
  miner_->NewMiningInfo(Job(9, "bmV3"));
  EXPECT_EQ(counter_, 1);
  ASSERT_TRUE(WaitFor([&] { return SeenSoFar().back().task["block_header"] == "bmV3"; }));
  // The new record restarts from a fresh nonce.
  const auto seen = SeenSoFar();
  auto first = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.task["block_header"] == "bmV3"; });
  EXPECT_EQ(first->nonce, "AQ==");
}

TEST_F(NockMinerTest, NoAttemptStartsWithoutANonce) {
  Fake().randomNonce = [this](std::string& nonce) {
    if (++counter_ < 3) return -3;
    nonce = "Ag==";
    return 0;
  };
  // Every attempt finds a proof and reports no next nonce, so each one needs a draw.
  SetStep([](const nlohmann::json&, const std::string&, Bytes& poke, Bytes&) {
    poke = {0xee};
    return 0;
  });
  StartMiner();
  miner_->NewMiningInfo(Job(3, "aGRy"));
  ASSERT_TRUE(WaitFor([&] { return SeenCount() >= 1; }));
  EXPECT_GE(counter_, 3);
  for (const Seen& s : SeenSoFar()) EXPECT_EQ(s.nonce, "Ag==");
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(service_.mu);
    return !service_.requests.empty();
  }));
}

TEST_F(NockMinerTest, AFoundProofIsSubmittedAsAProofRequestWithCoinCode18) {
  SetStep([](const nlohmann::json&, const std::string& nonce, Bytes& poke, Bytes& next) {
    if (nonce == "AQ==") poke = {0xde, 0xad};
    next = {7, 7};
    return 0;
  });
  StartMiner();
  miner_->NewMiningInfo(Job(77, "aGRy"));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(service_.mu);
    return !service_.requests.empty();
  }));
  std::lock_guard lock(service_.mu);
  const auto& [bytes, coin] = service_.requests.front();
  EXPECT_EQ(coin, 18);
  auto reader = entity::BinaryMessage::Reader(bytes);
  EXPECT_EQ(reader.ReadUInt(), 1u);  // Proof, enclosed without a magic
  ::nock::Submit::Request request;
  ASSERT_TRUE(reader.ReadProtoMessage(request));
  EXPECT_EQ(request.job_id(), 77u);
  EXPECT_EQ(request.nonce(), std::string("\x01"));  // "AQ==" decoded
  EXPECT_EQ(request.result(), "\xde\xad");
  EXPECT_EQ(request.next_nonce(), "\x07\x07");
  EXPECT_EQ(request.miner_name(), "rig-7");
}

// The engine hands back the winning nonce with a proof: going on from it
// would find the same proof again, so each attempt after a find starts from
// a fresh nonce.
TEST_F(NockMinerTest, AfterAFindTheNextAttemptStartsFromAFreshNonce) {
  Fake().DrawCountedNonces();
  SetStep([](const nlohmann::json&, const std::string& nonce, Bytes& poke, Bytes& next) {
    poke = {0xee};
    next = utils::Base64Decode(nonce).value();
    return 0;
  });
  StartMiner();
  miner_->NewMiningInfo(Job(4, "aGRy"));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(service_.mu);
    return service_.requests.size() >= 5;
  }));
  const auto seen = SeenSoFar();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].nonce, utils::Base64Encode(Bytes{static_cast<std::uint8_t>(i + 1)})) << i;
  }
  std::lock_guard lock(service_.mu);
  std::set<std::string> nonces;
  for (const auto& [bytes, coin] : service_.requests) {
    auto reader = entity::BinaryMessage::Reader(bytes);
    reader.ReadUInt();
    ::nock::Submit::Request request;
    ASSERT_TRUE(reader.ReadProtoMessage(request));
    EXPECT_TRUE(nonces.insert(request.nonce()).second) << "nonce submitted twice";
  }
}

// The last line about a submission says how it ended: answered, or the
// error the request gave.
TEST_F(NockMinerTest, ASubmissionsLastLineSaysHowItEnded) {
  struct Case {
    const char* name;
    std::optional<std::string> refusal;
    std::vector<std::string_view> lastLine;  // what it holds
  };
  const Case cases[] = {
      {"answered", std::nullopt, {"msg=\"submit proof\" job_id=77"}},
      {"refused", "stale job", {"msg=\"submit proof error\" error=\"stale job\"", "job_id=77"}},
  };
  SetStep([](const nlohmann::json&, const std::string& nonce, Bytes& poke, Bytes& next) {
    if (nonce == "AQ==") poke = {0xde, 0xad};
    next = {7};
    return 0;
  });
  Fake().DrawCountedNonces();
  for (const Case& c : cases) {
    Fake().countedNonces = 0;
    SCOPED_TRACE(c.name);
    service_.refusal = c.refusal;
    test_support::StdoutFile out;
    StartMiner();
    miner_->NewMiningInfo(Job(77, "aGRy"));
    ASSERT_TRUE(WaitFor([&] { return out.Text().find("msg=\"submit proof") != std::string::npos; }));
    miner_.reset();
    const std::string log = out.Text();
    const std::string last = test_support::LastLineFrom(log, "msg=\"submit proof");
    for (std::string_view part : c.lastLine) EXPECT_NE(last.find(part), std::string::npos) << part << "\n" << log;
  }
}

// Stop returns once each thread has ended after its attempt and given its
// engine miner back; the submissions in flight go on to their answers.
TEST_F(NockMinerTest, StopEndsTheThreadsWhileTheSubmissionInFlightGoesOn) {
  Fake().DrawCountedNonces();
  SetStep([](const nlohmann::json&, const std::string& nonce, Bytes& poke, Bytes& next) {
    if (nonce == "AQ==" || nonce == "Ag==") poke = {0xde, 0xad};  // the first two nonces drawn
    next = {7};
    return 0;
  });
  service_.gate.Shut();
  StartMiner(2);
  miner_->NewMiningInfo(Job(1, "aGRy"));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(service_.mu);
    return service_.inFlight == 2;
  }));
  // One thread may have drawn both nonces before the other had its engine
  // miner.
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard lock(Fake().mu);
    return Fake().createdCores.size() == 2;
  }));
  miner_->Stop();
  {
    std::lock_guard lock(Fake().mu);
    EXPECT_EQ(Fake().freedMiners, 2);
  }
  const std::size_t attempts = SeenCount();
  service_.gate.Open();
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(service_.mu);
    return service_.requests.size() == 2;
  }));
  EXPECT_EQ(SeenCount(), attempts);
}

TEST_F(NockMinerTest, ASlowPoolHoldsTheMinerAtTheSubmissionLimit) {
  MineUnansweredWithTheSubmissionLimit(4);
  const auto inFlight = [this] {
    std::lock_guard lock(service_.mu);
    return service_.inFlight;
  };
  ASSERT_TRUE(WaitFor([&] { return inFlight() == 4; }));
  // The fifth proof waits for room, and the thread with it.
  ASSERT_TRUE(WaitFor([&] { return SeenCount() == 5; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(SeenCount(), 5u);
  EXPECT_EQ(inFlight(), 4);

  service_.gate.Open();
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(service_.mu);
    return service_.requests.size() >= 50;
  }));
  std::lock_guard lock(service_.mu);
  EXPECT_EQ(service_.mostInFlight, 4);
}

// The stop waits for no answer: at the submission limit, the proof that
// waits for room goes out at once, beside the submission in flight.
TEST_F(NockMinerTest, AtTheSubmissionLimitTheStopSendsTheProofWaitingForRoom) {
  MineUnansweredWithTheSubmissionLimit(1);
  ASSERT_TRUE(WaitFor([&] { return SeenCount() == 2; }));
  auto stopping = std::async(std::launch::async, [&] { miner_->Stop(); });
  const bool stopped = stopping.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  const bool bothOut = WaitFor([&] {
    std::lock_guard lock(service_.mu);
    return service_.inFlight == 2;
  });
  service_.gate.Open();
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(bothOut);
  miner_.reset();
  std::lock_guard lock(service_.mu);
  EXPECT_EQ(service_.requests.size(), 2u);
}

TEST_F(NockMinerTest, AFailedAttemptForgetsTheNonce) {
  SetStep([this](const nlohmann::json&, const std::string&, Bytes&, Bytes& next) {
    next = {9};
    return ++counter_ == 2 ? -4 : 0;
  });
  StartMiner();
  miner_->NewMiningInfo(Job(2, "aGRy"));
  ASSERT_TRUE(WaitFor([&] { return SeenCount() >= 3; }));
  const auto seen = SeenSoFar();
  EXPECT_EQ(seen[0].nonce, "AQ==");
  EXPECT_EQ(seen[1].nonce, "CQ==");
  EXPECT_EQ(seen[2].nonce, "AQ==");  // drawn again after the failure
}

// No thread can start while the default stack is larger than the address
// space. A mining thread (or the speed log's) that cannot start is an error
// line, with the thread's index, and the miner goes on without it; a
// submission whose thread cannot start is an error line and gives its place
// back, so that with room for one submission the thread mines on.
TEST_F(NockMinerTest, ThreadsThatCannotStartAreLoggedAndTheMinerGoesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The step that failed, or 0; the miner goes before the exit, which
  // releases what its threads use.
  const auto check = [&] {
    test_support::StdoutFile out;
    test_support::RefuseThreadStarts(true);
    StartMiner(2);
    test_support::RefuseThreadStarts(false);
    miner_.reset();
    for (const char* thread : {"thread=0", "thread=1"}) {
      if (!HasLine(out.Text(), {"level=error", "start mining thread fail", thread})) return 1;
    }
    if (!HasLine(out.Text(), {"level=error", "start thread fail"})) return 2;  // the speed log's

    SetStep([](const nlohmann::json&, const std::string&, Bytes& poke, Bytes& next) {
      poke = {0xee};  // every attempt finds a proof
      next = {1};
      return 0;
    });
    submissionLimit_ = 1;
    StartMiner();
    miner_->NewMiningInfo(Job(6, "aGRy"));
    if (!WaitFor([&] { return SeenCount() >= 1; })) return 3;
    test_support::RefuseThreadStarts(true);
    const std::size_t seen = SeenCount();
    const bool minedOn = WaitFor([&] { return SeenCount() >= seen + 5; });
    test_support::RefuseThreadStarts(false);
    if (!minedOn) return 4;
    if (!HasLine(out.Text(), {"level=error", "start submit thread fail", "job_id=6"})) return 5;
    const auto submitted = [&] {
      std::lock_guard lock(service_.mu);
      return service_.requests.size();
    };
    const std::size_t before = submitted();
    return WaitFor([&] { return submitted() > before; }) ? 0 : 6;
  };
  EXPECT_EXIT(
      {
        const int failed = check();
        miner_.reset();
        std::exit(failed);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(NockMinerTest, StatusFieldsBeforeTheFirstAttempt) {
  Miner& miner = StartMiner(-1);
  const entity::Params status = miner.MinerStatus();
  EXPECT_EQ(status.Json(), nlohmann::json::parse(R"({
      "detail": [], "capacity": "0.00", "miner_name": "rig-7", "task": "", "task_normal": "",
      "api_key": "key", "scan_path": false, "scan_minute": 5, "scan_consume": 0, "scan_time_limit": 0,
      "console": {"speed": "0.00 P/m"}})"));
  EXPECT_EQ(miner.GetCapacity(), 0u);
  miner.UpdateStatus();
  EXPECT_EQ(service_.statusCalls, 1);
}

TEST_F(NockMinerTest, CountedAttemptsShowInTheCapacity) {
  StartMiner();
  miner_->NewMiningInfo(Job(1, "aGRy"));
  ASSERT_TRUE(WaitFor([&] { return SeenCount() >= 20; }));
  ASSERT_TRUE(WaitFor([&] { return miner_->GetCapacity() > 0; }));
  EXPECT_EQ(miner_->GetRealCapacity(), miner_->GetCapacity());
}

// Two records are the same job when they make the same mining task, whatever
// their heights and times.
TEST_F(NockMinerTest, IsSameComparesEveryFieldOfTheTask) {
  const auto base = Job(4, "aGRy");
  ::nock::MiningInfo later;
  later.set_job_id(4);
  later.set_height(900);
  later.set_time(77);
  later.set_block_header("aGRy");
  later.set_version("dmVy");
  later.set_target("dGd0");
  later.set_pow_len(64);
  MiningInfo sameTask(test_support::FakeEngineTable());
  ASSERT_TRUE(sameTask.Parse({later}));
  EXPECT_TRUE(base->IsSame(sameTask));
  const std::pair<const char*, std::shared_ptr<MiningInfo>> others[] = {
      {"job id", Job(5, "aGRy")},
      {"block header", Job(4, "bmV3")},
      {"target", Job(4, "aGRy", "eA==")},
      {"proof length", Job(4, "aGRy", "dGd0", 32)},
      {"version", Job(4, "aGRy", "dGd0", 64, "d1Zlcg==")},
  };
  for (const auto& [field, other] : others) EXPECT_FALSE(base->IsSame(*other)) << field;
}

TEST(NockMiningInfoTest, ParseReadsTheJobAndTheDifficulty) {
  Fake().Reset();
  Fake().targetToBytes = [](const std::string& target, Bytes& out) {
    out = target == "short" ? Bytes{1, 2, 3, 4} : Bytes{0, 0, 0, 0, 0, 1, 0, 2, 9, 9, 9, 9};
    return 0;
  };
  const auto& engine = test_support::FakeEngineTable();
  ::nock::MiningInfo info;
  info.set_job_id(5);
  info.set_height(900);
  info.set_block_header("aGRy");
  info.set_version("dmVy");
  info.set_target("dGd0");
  info.set_pow_len(64);
  info.set_time(-7);
  const auto job = ParseMiningInfo({info}, engine).value();
  EXPECT_EQ(job->GetJobId(), 5u);
  EXPECT_EQ(job->GetHeight(), 900u);
  EXPECT_EQ(job->GetDifficulty(), 0x10002u);  // the first 8 bytes, big-endian
  EXPECT_EQ(job->GetUpdateTime(), -7);
  EXPECT_EQ(job->GetChain(), 18);
  EXPECT_EQ(job->GetSignKey(), (Bytes{'a', 'G', 'R', 'y'}));

  info.set_target("short");
  EXPECT_EQ(ParseMiningInfo({info}, engine).value()->GetDifficulty(), 0u);
}

// What the engine cannot mine is no job: the reason comes back, and a record
// that had a job keeps it.
TEST(NockMiningInfoTest, AJobTheMinerCannotTakeGivesItsReason) {
  Fake().Reset();
  const auto& engine = test_support::FakeEngineTable();
  const std::string cap = std::to_string(kMaxNounText);
  const auto record = [](auto change) {
    ::nock::MiningInfo info;
    info.set_job_id(9);
    info.set_block_header("aGRy");
    info.set_version("dmVy");
    info.set_target("dGd0");
    info.set_pow_len(64);
    change(info);
    return server::basic::Job{info};
  };
  const struct {
    const char* name;
    server::basic::Job job;
    std::string reason;
  } cases[] = {
      {"a JSON job", server::basic::Job{}, "a job sent as JSON text carries no record"},
      {"a body that did not decode", server::basic::Job{std::unexpected<std::string>("EOF")},
       "the job's record does not decode: EOF"},
      {"no block header", record([](auto& i) { i.clear_block_header(); }), "job 9 has no block header"},
      {"no version", record([](auto& i) { i.clear_version(); }), "job 9 has no version"},
      {"no target", record([](auto& i) { i.clear_target(); }), "job 9 has no target"},
      {"pow_len 0", record([](auto& i) { i.set_pow_len(0); }), "job 9 has pow_len 0, not a positive length"},
      {"pow_len -1", record([](auto& i) { i.set_pow_len(-1); }), "job 9 has pow_len -1, not a positive length"},
      {"a block header over the cap", record([](auto& i) { i.set_block_header(std::string(kMaxNounText + 1, 'A')); }),
       "job 9 has a block header of " + std::to_string(kMaxNounText + 1) + " bytes, more than " + cap},
      {"a version over the cap", record([](auto& i) { i.set_version(std::string(kMaxNounText + 4, 'A')); }),
       "job 9 has a version of " + std::to_string(kMaxNounText + 4) + " bytes, more than " + cap},
      {"a target over the cap", record([](auto& i) { i.set_target(std::string(5 << 20, 'A')); }),
       "job 9 has a target of 5242880 bytes, more than " + cap},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseMiningInfo(c.job, engine).error(), c.reason) << c.name;
    MiningInfo kept(engine);
    ASSERT_TRUE(kept.Parse(record([](auto&) {})));
    EXPECT_FALSE(kept.Parse(c.job)) << c.name;
    EXPECT_EQ(kept.GetJobId(), 9u) << c.name;
    EXPECT_EQ(kept.GetBlockHeader(), "aGRy") << c.name;
  }
  EXPECT_TRUE(ParseMiningInfo(record([](auto& i) { i.set_block_header(std::string(kMaxNounText, 'A')); }), engine));
}

// A target the engine cannot convert leaves the difficulty 0 and says why;
// one that converts to fewer than 8 bytes is no failure.
TEST(NockMiningInfoTest, ATargetThatDoesNotConvertIsLoggedWithItsReason) {
  Fake().Reset();
  Fake().targetToBytes = [](const std::string& target, Bytes& out) {
    if (target != "short") return -3;
    out = {0, 0, 0, 1};
    return 0;
  };
  ::nock::MiningInfo info;
  info.set_job_id(5);
  info.set_block_header("aGRy");
  info.set_version("dmVy");
  info.set_target("dGd0");
  info.set_pow_len(64);
  test_support::StdoutFile out;
  EXPECT_EQ(ParseMiningInfo({info}, test_support::FakeEngineTable()).value()->GetDifficulty(), 0u);
  info.set_target("short");
  EXPECT_EQ(ParseMiningInfo({info}, test_support::FakeEngineTable()).value()->GetDifficulty(), 0u);
  const std::string log = out.Text();
  EXPECT_EQ(test_support::Occurrences(log, "convert target fail"), 1u) << log;
  EXPECT_TRUE(HasLine(log, {"level=warning", "msg=\"convert target fail\"",
                            "error=\"failed to convert target to bytes: not a target's text (status -3)\"",
                            "job_id=5"}))
      << log;
}

}  // namespace
}  // namespace client::miner::chain::nock
