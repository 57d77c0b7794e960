// The wrapper with the Nock miner on a fake engine, following a line to the
// loopback test pool: what the pool receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "client/log_lines.h"
#include "client/miner/chain/nock/test_vector.h"
#include "client/stalling_relay.h"
#include "client/stdout_file.h"
#include "client/miner/wrapper/wrapper_fixture.h"
#include "miner/chain/nock/miner.h"
#include "miner/util/md5_byte.h"
#include "platform/program_stop.h"

namespace client::miner {
namespace {

using test_pool::Bytes;
using test_pool::Pool;
using test_support::Fake;
using test_support::LastLineFrom;
using test_support::RequestFrame;
using test_support::Scrambled;

std::string ListText(const std::string& url) {
  nlohmann::json list = {{"serverTime", 1700000000},
                         {"lines", {{{"name", "l1"}, {"type", "ws"}, {"url", url}, {"status", {{"interval", 5000}}}}}}};
  return list.dump();
}

class WrapperPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.started());
    Fake().Reset();
    // Nonces drawn 01, 02, 03 ...: job 1 of the pool has its one proof at the
    // first.
    Fake().DrawCountedNonces();
    Fake().step = [](::NockMiner*, const std::string& text, const std::string& nonce, Bytes& poke, Bytes& next) {
      const auto task = nlohmann::json::parse(text);
      if (test_support::AnswerSelfTest(task, nonce, poke)) return 0;
      if (nonce == "AQ==") poke = {0xde, 0xad, 0xbe, 0xef};
      next = {0x07, 0x08};
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return 0;
    };
    poolPort_ = pool_.Listen();
    config::MiningConfig initial;
    initial.ApiKey = "key-1";
    initial.Line = "cn";
    initial.MinerName = "rig-7";
    config_ = std::make_shared<config::SharedConfig>(initial);
    profile_ = {.lineHosts = {service_.Base()},
                .listKey = "0123456789abcdef0123456789abcdef",
                .sessionCheck = "{url}#{serverTime}#test-text"};
    server::line::ManagerOptions lines;
    lines.config = config_;
    lines.linePath = "nock";
    lines.profile = profile_;
    manager_ = std::make_shared<server::line::Manager>(std::move(lines));
    const std::string url = LineUrl();
    service_.Reply(test_support::SealLineList(ListText(url), profile_),
                   server::line::SessionValue(profile_.sessionCheck, url, 1700000000));
    manager_->Update();
  }
  // An engine step that answers the self-test, and else finds the proof
  // `poke` gives, with the next nonce 07 08.
  static test_support::FakeEngine::Step FindingStep(std::function<Bytes()> poke) {
    return [poke = std::move(poke)](::NockMiner*, const std::string& text, const std::string& nonce, Bytes& found,
                                    Bytes& next) {
      if (test_support::AnswerSelfTest(nlohmann::json::parse(text), nonce, found)) return 0;
      found = poke();
      next = {0x07, 0x08};
      return 0;
    };
  }

  // The address of the one line of the list, once the pool listens.
  virtual std::string LineUrl() { return pool_.Url(); }

  // A status run in progress holds the wrapper past the reset, and the
  // wrapper then ends on that run's thread, after a report into summary_.
  void TearDown() override {
    wrapper_.reset();
    EXPECT_TRUE(Pool::WaitUntil([&] { return wrapperEnded_.load(); }));
  }

  std::shared_ptr<Wrapper> NewWrapper() {
    wrapperEnded_ = false;
    return std::shared_ptr<Wrapper>(new Wrapper(Options()), [this](Wrapper* wrapper) {
      delete wrapper;
      wrapperEnded_ = true;
    });
  }

  WrapperOptions Options() {
    WrapperOptions options;
    options.config = config_;
    options.engine = &test_support::FakeEngineTable();
    options.hosts = {.versionCheck = service_.Base(), .account = service_.Base(), .main = service_.Base()};
    options.newMiner = [this](base::Service& service) {
      chain::nock::MinerOptions miner;
      miner.service = &service;
      miner.config = config_;
      miner.engine = &test_support::FakeEngineTable();
      miner.threadsFlag = 1;
      miner.selfTest = test_support::TestVector();
      miner.pause = std::chrono::milliseconds(5);
      return std::make_shared<chain::nock::Miner>(std::move(miner));
    };
    options.newServer = [this](const std::string&) {
      server::ServerOptions facade;
      facade.config = config_;
      facade.lineManager = manager_;
      facade.linePeriod = std::chrono::milliseconds(20);
      facade.connection = connection_;
      facade.connection.summary = &summary_;
      return server::Server::NewServer(std::move(facade));
    };
    options.stop = [](int) {};
    options.metrics = test_support::QuickMetrics();
    options.summary = &summary_;
    options.statusPeriod = std::chrono::milliseconds(20);
    return options;
  }

  // Starts the wrapper, holds the answer to the one proof of job 1 and
  // stops the wrapper while it is in flight; answers it meanwhile when
  // `answer`. Gives the log.
  std::string StopWithTheProofInFlight(bool answer) {
    pool_.OnRequest([](const test_pool::SeenRequest&) { return std::nullopt; });
    test_support::StdoutFile out;
    wrapper_ = NewWrapper();
    EXPECT_TRUE(wrapper_->Start());
    EXPECT_TRUE(Pool::WaitUntil([&] { return pool_.Requests().size() == 1; }, std::chrono::seconds(10)));
    auto stopping = std::async(std::launch::async, [&] { wrapper_->Stop(); });
    if (answer) {
      // The stop holds for the proof; the answer comes while it waits.
      EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
      pool_.Send(test_pool::ReplyFrame(pool_.Requests().front().id, true, {}));
    }
    stopping.get();
    // The mining thread ends and gives its engine miner back.
    EXPECT_TRUE(Pool::WaitUntil([] {
      std::lock_guard lock(Fake().mu);
      return Fake().freedMiners == 1;
    }));
    EXPECT_TRUE(Pool::WaitUntil([&] { return out.Text().find("msg=\"submit proof") != std::string::npos; }));
    return out.Text();
  }

  test_support::ListService service_;
  Pool pool_{test_support::PoolFor(false, test_pool::DemoJob())};
  std::uint16_t poolPort_ = 0;
  server::websocket::Settings connection_ = test_support::FastSettings();
  std::shared_ptr<config::SharedConfig> config_;
  server::line::OperatorProfile profile_;
  std::shared_ptr<server::line::Manager> manager_;
  summary::Summary summary_;
  std::shared_ptr<Wrapper> wrapper_;
  std::atomic<bool> wrapperEnded_{true};
};

TEST_F(WrapperPoolTest, AFoundProofReachesThePoolAsARequestAndAStatusReportFollowsTheJob) {
  testing::internal::CaptureStdout();
  wrapper_ = NewWrapper();
  ASSERT_TRUE(wrapper_->Start());
  ASSERT_TRUE(Pool::WaitUntil([&] { return !pool_.Requests().empty(); }, std::chrono::seconds(10)));
  ASSERT_TRUE(Pool::WaitUntil(
      [&] {
        for (const auto& text : pool_.Texts()) {
          if (text.find(R"("method":"status")") != std::string::npos) return true;
        }
        return false;
      },
      std::chrono::seconds(10)));
  testing::internal::GetCapturedStdout();

  // The request frame as it arrived: magic, 10000, coin 18, the request id,
  // then the enclosed Proof message with its length.
  const auto seen = pool_.Requests().front();
  Bytes frame;
  for (const Bytes& binary : pool_.Binaries()) {
    auto reader = entity::BinaryMessage::Reader(binary);
    if (reader.ReadUInt() == entity::BinaryMessage::kMagic && reader.ReadUInt() == service::Request) frame = binary;
  }
  auto reader = entity::BinaryMessage::Reader(frame);
  EXPECT_EQ(reader.ReadUInt(), 0x10101010u);
  EXPECT_EQ(reader.ReadUInt(), 10000u);
  EXPECT_EQ(reader.ReadUInt(), 18u);
  EXPECT_EQ(reader.ReadUInt(), seen.id);
  const auto enclosed = reader.ReadBytes();
  ASSERT_TRUE(enclosed);
  EXPECT_EQ(*enclosed, seen.message);
  auto message = entity::BinaryMessage::Reader(*enclosed);
  EXPECT_EQ(message.ReadUInt(), 1u);  // Proof
  nock::Submit::Request request;
  ASSERT_TRUE(message.ReadProtoMessage(request));
  EXPECT_EQ(request.job_id(), 1u);
  EXPECT_EQ(request.nonce(), std::string("\x01"));  // the drawn nonce "AQ==", decoded
  EXPECT_EQ(request.result(), "\xde\xad\xbe\xef");
  EXPECT_EQ(request.next_nonce(), "\x07\x08");
  EXPECT_EQ(request.miner_name(), "rig-7");

  // The status report: the body, its signature under the job's block header
  // ("AQ==") and the job id.
  nlohmann::json status;
  for (const auto& text : pool_.Texts()) {
    auto json = nlohmann::json::parse(text);
    if (json["method"] == "status") status = json["params"];
  }
  const std::string body = status["_body"];
  EXPECT_EQ(nlohmann::json::parse(body)[0]["X-Minername"], "rig-7");
  const std::string header = "AQ==";
  EXPECT_EQ(status["t"], util::Md5Byte(std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size()),
                                       std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()))
                             .substr(0, 20));
  EXPECT_EQ(status["id"], 1);
}

// The frames the pool must see, byte for byte: the login, and the request
// frame of job 1's one proof (nonce 01, proof de ad be ef, next nonce 07 08,
// miner "rig-7"), whose request id the client draws at random. Both reach the
// pool scrambled with the profile's send key.
TEST_F(WrapperPoolTest, TheLoginAndTheSubmissionGoOutAsKnownBytes) {
  const std::string login =
      R"({"method":"login","params":{"binary":1,"build-version":"1","encrypt":1,"version":"v1.0.3","x-account":"key-1"}})";
  const Bytes enclosed = {0x1e, 0x00, 0x00, 0x00,                // its length
                          0x01, 0x00, 0x00, 0x00,                // Proof
                          0x16, 0x00, 0x00, 0x00,                // the request's length
                          0x08, 0x01,                            // job_id 1
                          0x12, 0x01, 0x01,                      // nonce
                          0x1a, 0x04, 0xde, 0xad, 0xbe, 0xef,    // result
                          0x22, 0x02, 0x07, 0x08,                // next_nonce
                          0x2a, 0x05, 'r', 'i', 'g', '-', '7'};  // miner_name

  testing::internal::CaptureStdout();
  wrapper_ = NewWrapper();
  ASSERT_TRUE(wrapper_->Start());
  ASSERT_TRUE(Pool::WaitUntil([&] { return !pool_.Requests().empty(); }, std::chrono::seconds(10)));
  testing::internal::GetCapturedStdout();

  const auto raw = pool_.RawFrames();
  ASSERT_FALSE(raw.empty());
  EXPECT_EQ(raw.front(), Scrambled(Bytes(login.begin(), login.end())));
  const auto requests = pool_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(std::count(raw.begin(), raw.end(), Scrambled(RequestFrame(requests.front().id, enclosed))), 1);
}

// After Stop no attempt starts and nothing dials, while the proof in flight
// still has the grace to be answered on the open connection; its last log
// line says how it ended.
TEST_F(WrapperPoolTest, AfterStopTheProofInFlightIsAnsweredAndNothingDialsAgain) {
  const std::string log = StopWithTheProofInFlight(true);
  EXPECT_EQ(LastLineFrom(log, "msg=\"submit proof"), "msg=\"submit proof\" job_id=1");
  EXPECT_FALSE(Pool::WaitUntil([&] { return pool_.Accepted() > 1; }, std::chrono::seconds(1)));
  EXPECT_EQ(pool_.Requests().size(), 1u);
}

TEST_F(WrapperPoolTest, AfterStopAProofUnansweredWithinTheGraceIsDropped) {
  const std::string log = StopWithTheProofInFlight(false);
  const std::string last = LastLineFrom(log, "msg=\"submit proof");
  EXPECT_TRUE(last.starts_with("msg=\"submit proof error\" error=\"dropped at shutdown\"")) << last;
  EXPECT_TRUE(last.ends_with(" job_id=1")) << last;
}

// The attempt in progress at the stop finds a proof all the same, once the
// stop has cancelled it: the proof goes out before the connection closes and
// is answered.
TEST_F(WrapperPoolTest, AProofFoundByTheAttemptTheStopCancelsIsAnswered) {
  // Shared with the engine's hooks, which the miner may call until it goes.
  const auto attempting = std::make_shared<std::atomic<bool>>(false);
  const auto cancelled = std::make_shared<std::atomic<bool>>(false);
  Fake().cancel = [cancelled](::NockMiner*) {
    *cancelled = true;
    return 1;
  };
  Fake().step = FindingStep([attempting, cancelled] {
    *attempting = true;
    while (!*cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Bytes{0xde, 0xad, 0xbe, 0xef};
  });
  test_support::StdoutFile out;
  wrapper_ = NewWrapper();
  ASSERT_TRUE(wrapper_->Start());
  ASSERT_TRUE(Pool::WaitUntil([&] { return attempting->load(); }));
  wrapper_->Stop();
  wrapper_.reset();
  ASSERT_TRUE(Pool::WaitUntil([&] { return out.Text().find("msg=\"submit proof") != std::string::npos; }));
  EXPECT_EQ(LastLineFrom(out.Text(), "msg=\"submit proof"), "msg=\"submit proof\" job_id=1") << out.Text();
  EXPECT_EQ(pool_.Proofs().accepted, 1u);
}

// The line goes to the pool through a relay that can stall.
class StalledWrapperPoolTest : public WrapperPoolTest {
 protected:
  std::string LineUrl() override {
    relay_ = std::make_unique<test_support::StallingRelay>(poolPort_, 64 << 10);
    return relay_->Url("ws");
  }

  std::unique_ptr<test_support::StallingRelay> relay_;
};

// The pool goes on sending but stops reading, and the first proof after
// that is larger than the path's buffers: its write stalls, the send queue
// behind it fills, and the later proofs, found once the path has stalled,
// wait for room in it, up to the submission limit. The stop ends all the
// same once the connection's grace is over, and each proof found ends with
// its line.
TEST_F(StalledWrapperPoolTest, TheStopEndsAfterTheGraceBehindAStalledWriteAndAFullQueue) {
  connection_.queueCapacity = 2;
  connection_.requestTimeout = std::chrono::seconds(10);
  connection_.shutdownGrace = std::chrono::seconds(3);
  // Shared with the engine's hooks, which the miner may call until it goes.
  const auto stalled = std::make_shared<std::atomic<bool>>(false);
  const auto found = std::make_shared<std::atomic<int>>(0);
  Fake().step = FindingStep([stalled, found, relay = relay_.get()] {
    while (!*stalled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (++*found == 1) return Bytes(std::size_t{8} << 20, 0xab);
    while (relay->ClientBacklog() < (std::size_t{1} << 20)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Bytes{0xde, 0xad, 0xbe, 0xef};
  });
  test_support::StdoutFile out;
  wrapper_ = NewWrapper();
  ASSERT_TRUE(wrapper_->Start());
  ASSERT_TRUE(Pool::WaitUntil([&] { return !pool_.Texts().empty(); }));
  relay_->Stall();
  *stalled = true;
  // 64 submissions in flight, and the mining thread waits for room.
  ASSERT_TRUE(Pool::WaitUntil([&] { return *found > 64; }));
  const auto start = std::chrono::steady_clock::now();
  wrapper_->Stop();
  wrapper_.reset();
  ASSERT_TRUE(Pool::WaitUntil([&] { return wrapperEnded_.load(); }));
  const std::chrono::duration<double> stopped = std::chrono::steady_clock::now() - start;
  RecordProperty("stop_s", std::to_string(stopped.count()));
  EXPECT_LT(stopped.count(), 5.0);
  const std::string log = out.Text();
  EXPECT_EQ(test_support::Occurrences(log, "msg=\"submit proof error\" error=\"dropped at shutdown\""),
            static_cast<std::size_t>(found->load()))
      << log;
  EXPECT_EQ(test_support::Occurrences(log, "msg=\"submit proof"), static_cast<std::size_t>(found->load()));
  EXPECT_TRUE(pool_.Requests().empty());
}

// A forced upgrade no longer ends the process from the version check's
// thread: it asks for the program's stop with status 1, and the stop that
// follows is a signal's, the miner's thread and the connection ending in
// order.
TEST_F(WrapperPoolTest, AForcedUpgradeAsksForTheProgramsStopWithStatus1) {
  test_support::LoopbackHttpServer versions;
  versions.server().Post("/api/setting/checkVersion", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"code":200,"data":{"upgrade":true,"url":"https://u.example.invalid/get"}})",
                         "application/json");
  });
  ASSERT_TRUE(versions.Start());
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  platform::ProgramStop stop;
  auto options = Options();
  options.hosts.versionCheck = versions.Url("");
  options.stop = [&stop](int status) { stop.Ask(status); };
  test_support::StdoutFile out;
  wrapper_ = std::make_shared<Wrapper>(std::move(options));
  ASSERT_TRUE(wrapper_->Start());
  auto asked = std::async(std::launch::async, [&] { return stop.Wait(); });
  ASSERT_EQ(asked.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(asked.get(), 1);
  wrapper_->Stop();
  wrapper_.reset();
  {
    std::lock_guard lock(Fake().mu);
    EXPECT_EQ(Fake().freedMiners, 1);
  }
  const std::string log = out.Text();
  EXPECT_NE(log.find("msg=\"open url fail\""), std::string::npos) << log;
  EXPECT_EQ(log.find("read message fail"), std::string::npos) << log;
}

}  // namespace
}  // namespace client::miner
