/*
 * Tests the miner wrapper against a loopback HTTP service and a RecordingMiner that is handed in
 * through WrapperOptions. The service answers the version-check, account and main web routes. Each
 * WrapperTest gets a fresh shared configuration saved in a temporary directory. Its options
 * capture the clock, the URL opener and the stop hook in fields. Started() builds and starts a
 * wrapper, and TearDown drops it before the directory goes. Tests call the wrapper's job, status,
 * scan, version-check, login and settings methods directly. They then check what the miner, the
 * web service, the saved file and the captured log saw. Two standalone tests cover the API-key
 * check and the settings form.
 */
#include "miner/wrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "client/log_lines.h"
#include "client/miner/wrapper/wrapper_fixture.h"
#include "client/silent_peer.h"
#include "client/stdout_file.h"
#include "client/temp_dir.h"
#include "miner/chain/check_api_key.h"
#include "miner/chain/miner_config.h"
#include "miner/chain/nock/miner.h"
#include "miner/chain/parse_mining_info.h"
#include "miner/status_report.h"
#include "miner/util/md5_byte.h"

namespace client::miner {
namespace {

using test_support::Fake;
using test_support::JobMessage;
using test_support::RecordingMiner;

// The operator's web services on loopback: the version check, the account
// service and the main web service.
class WebService {
 public:
  // Every route is registered before Start, so all of them exist once the server listens;
  // `started` keeps Start's result, which SetUp asserts.
  WebService() {
    auto& s = server_.server();
    s.Post("/api/setting/checkVersion", [this](const httplib::Request& request, httplib::Response& response) {
      // The delay comes before the lock, so a slow reply never holds mu while the test reads the
      // recorded fields.
      std::this_thread::sleep_for(versionDelay.load());
      std::lock_guard lock(mu);
      // The raw form body is kept so ForcedUpgrade can check what the wrapper posted.
      versionForm = request.body;
      response.set_content(versionReply, "application/json");
    });
    s.Get("/api/user/RequestSession", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mu);
      // Each request raises the counter: the first session handed out is "s1" and the next "s2".
      // This lets a test see that a fresh session was fetched.
      ++sessions;
      response.set_content(R"({"code":200,"message":"ok","data":"s)" + std::to_string(sessions) + R"("})",
                           "application/json");
    });
    s.Get("/api/user/VerificationCode", [](const httplib::Request& request, httplib::Response& response) {
      // The session parameter is echoed into the image bytes, so a test can tell which session the
      // wrapper asked with.
      response.set_content("img-for-" + request.get_param_value("session"), "image/png");
    });
    s.Post("/api/user/DoLogin", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mu);
      loginBody = request.body;
      loginAgent = request.get_header_value("User-Agent");
      loginType = request.get_header_value("Content-Type");
      // Only this one email signs in; any other gets code 401 with "bad login", which Login
      // returns as its error.
      if (nlohmann::json::parse(request.body).value("email", "") != "good@example.invalid") {
        response.set_content(R"({"code":401,"message":"bad login"})", "application/json");
        return;
      }
      // This cookie is the one /api/user/info accepts; the test expects it to be saved as the
      // configured token.
      response.set_header("Set-Cookie", "sid=abc; Path=/");
      response.set_content(R"({"code":200,"message":"ok"})", "application/json");
    });
    s.Get("/api/user/info", [](const httplib::Request& request, httplib::Response& response) {
      // The header must match exactly, so the configured "sid=old" token is refused with 403.
      if (request.get_header_value("Cookie") != "sid=abc") {
        response.set_content(R"({"code":403,"message":"not signed in"})", "application/json");
        return;
      }
      response.set_content(R"({"code":200,"data":{"uid":77,"account":"me@example.invalid"}})", "application/json");
    });
    started = server_.Start();
  }

  std::string Base() const { return server_.Url(""); }

  // Guards every plain field below, which handler threads write and the test reads.
  std::mutex mu;
  // The default reply carries code 500; the "another code" case shows that such a reply neither
  // opens a URL nor stops the wrapper.
  std::string versionReply = R"({"code":500})";
  std::string versionForm;
  // Atomic so a test can set it without mu while handler threads read it.
  std::atomic<std::chrono::milliseconds> versionDelay{};
  int sessions = 0;
  std::string loginBody, loginAgent, loginType;
  bool started = false;

 private:
  test_support::LoopbackHttpServer server_;
};

class WrapperTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // A server that failed to listen ends the test here instead of producing misleading HTTP
    // failures.
    ASSERT_TRUE(web_.started);
    // Clears the engine callbacks and records left over from the previous test.
    Fake().Reset();
    config::MiningConfig initial;
    // Saves land in the temporary directory, where tests read config.yaml back.
    initial.SetFileName((dir_ / "config.yaml").string());
    initial.ApiKey = "key-1";
    initial.MinerName = "rig-7";
    // A token that /api/user/info refuses, so user info fails until a login stores a new cookie.
    initial.Token = "sid=old";
    config_ = std::make_shared<config::SharedConfig>(initial);
  }
  void TearDown() override {
    // The wrapper is dropped first, and dropping it waits for its start-up version check. Only
    // then is the temporary directory removed.
    wrapper_.reset();
    TempDirTest::TearDown();
  }

  WrapperOptions Options() {
    WrapperOptions options;
    options.config = config_;
    options.engine = &test_support::FakeEngineTable();
    // All three hosts point at the same loopback server.
    options.hosts = {.versionCheck = web_.Base(), .account = web_.Base(), .main = web_.Base()};
    // The lambda returns miner_ as it is when the wrapper asks. A test can swap miner_ before
    // building another wrapper.
    options.newMiner = [this](base::Service&) { return miner_; };
    options.newServer = [this](const std::string&) {
      server::ServerOptions facade;
      facade.config = config_;
      server::line::ManagerOptions lines;
      lines.config = config_;
      lines.profile = {};  // no list service: no line
      facade.lineManager = std::make_shared<server::line::Manager>(std::move(lines));
      return server::Server::NewServer(std::move(facade));
    };
    // URLs are recorded instead of opened; mu_ guards the list because the call can come from a
    // wrapper thread.
    options.openUrl = [this](const std::string& url) -> std::expected<void, std::error_code> {
      std::lock_guard lock(mu_);
      opened_.push_back(url);
      return {};
    };
    // The exit status is recorded instead of ending the process; -1 means stop was never called.
    options.stop = [this](int status) { stopStatus_ = status; };
    options.metrics = test_support::QuickMetrics();
    options.summary = &summary_;
    // Hour-long periods keep the wrapper's own timers quiet, so tests drive updateMinerStatus and
    // scanPath by hand.
    options.statusPeriod = std::chrono::hours(1);
    options.scanPeriod = std::chrono::hours(1);
    // The wrapper reads time from now_, so a test moves the clock by adding milliseconds to it.
    options.nowMs = [this] { return now_.load(); };
    return options;
  }

  Wrapper& Started() {
    wrapper_ = std::make_shared<Wrapper>(Options());
    // EXPECT rather than ASSERT, so a failed start is reported but the test still gets the
    // wrapper.
    EXPECT_TRUE(wrapper_->Start());
    return *wrapper_;
  }

  WebService web_;
  std::shared_ptr<config::SharedConfig> config_;
  std::shared_ptr<RecordingMiner> miner_ = std::make_shared<RecordingMiner>();
  summary::Summary summary_;
  // Milliseconds; tests only add to it.
  std::atomic<std::int64_t> now_{1'700'000'000'000};
  std::mutex mu_;
  std::vector<std::string> opened_;
  std::atomic<int> stopStatus_{-1};
  std::shared_ptr<Wrapper> wrapper_;
};

TEST_F(WrapperTest, AJobEqualToTheCurrentOneIsIgnored) {
  Wrapper& wrapper = Started();
  wrapper.OnMiningInfo(JobMessage(1, "aGRy"));
  wrapper.OnMiningInfo(JobMessage(1, "aGRy", "dGd0", 99));  // only the height differs
  // The height-only change was ignored, so the miner received a single job.
  EXPECT_EQ(miner_->JobCount(), 1u);
  wrapper.OnMiningInfo(JobMessage(1, "bmV3"));  // only the block header differs
  EXPECT_EQ(miner_->JobCount(), 2u);
  // The sign key is the block header's text bytes exactly as sent.
  EXPECT_EQ(wrapper.CurrentJob()->GetSignKey(), (test_support::Bytes{'b', 'm', 'V', '3'}));
  wrapper.OnMiningInfo(JobMessage(1, "bmV3", "dGd0", 1, "d1Zlcg=="));  // only the version differs
  EXPECT_EQ(miner_->JobCount(), 3u);
  EXPECT_EQ(wrapper.CurrentJob()->GetVersion(), "d1Zlcg==");
}

// Jobs that come faster than one a second: the last, the one mined, is
// logged when the second is over, with the count of those left out.
TEST_F(WrapperTest, TheLastJobOfABurstIsLogged) {
  Wrapper& wrapper = Started();
  test_support::StdoutFile out;
  // Three jobs in quick succession fall within one logging second; the last one becomes the
  // current job.
  for (std::uint32_t job : {101u, 102u, 103u}) wrapper.OnMiningInfo(JobMessage(job, "aGRy"));
  EXPECT_EQ(wrapper.CurrentJob()->GetJobId(), 103u);
  const std::string newJob = "msg=\"new mining info\"";
  ASSERT_TRUE(out.WaitUntil([&](const std::string& log) { return test_support::HasLine(log, {newJob, "jobId=103"}); }))
      << out.Text();
  const std::string log = out.Text();
  // At most two lines for the burst: possibly the first at once, and the last when the second
  // ends.
  EXPECT_LE(test_support::Occurrences(log, newJob), 2u) << log;
  EXPECT_TRUE(test_support::HasLine(log, {newJob, "jobId=103", "suppressed="})) << log;
  // A job in the middle of the burst is never logged by itself; it only counts toward
  // "suppressed=".
  EXPECT_FALSE(test_support::HasLine(log, {newJob, "jobId=102"})) << log;
}

// A job the miner cannot take is logged with its reason and dropped: the
// miner keeps the current one. The pool can send such jobs at will, so of a
// burst the first is logged at once and the last when the second is over,
// with the count of those between.
TEST_F(WrapperTest, AJobThatDoesNotParseIsDroppedWithItsReasonOnceASecond) {
  Wrapper& wrapper = Started();
  wrapper.OnMiningInfo(JobMessage(1, "aGRy"));
  test_support::StdoutFile out;
  // An empty Job and one carrying the error "EOF" are both unparseable, as is the next one with an
  // empty block header.
  wrapper.OnMiningInfo(server::basic::Job{});
  wrapper.OnMiningInfo(server::basic::Job{std::unexpected<std::string>("EOF")});
  wrapper.OnMiningInfo(JobMessage(2, ""));
  // None of the three reached the miner, which still holds job 1.
  EXPECT_EQ(miner_->JobCount(), 1u);
  EXPECT_EQ(wrapper.CurrentJob()->GetJobId(), 1u);
  const std::string dropped = "level=error msg=\"parse mining info fail\" error=";
  const std::string last = dropped + "\"job 2 has no block header\" f7=";
  ASSERT_TRUE(out.WaitUntil([&](const std::string& log) { return log.find(last) != std::string::npos; }))
      << out.Text();
  const std::string log = out.Text();
  // Only two error lines for three bad jobs: the first at once and the last after the second is
  // over.
  EXPECT_EQ(test_support::Occurrences(log, dropped), 2u) << log;
  // The empty Job is the first of the burst, and its reason is logged immediately.
  EXPECT_NE(log.find(dropped + "\"a job sent as JSON text carries no record\""), std::string::npos) << log;
  // The count of one is the "EOF" job between the first and the last.
  EXPECT_TRUE(test_support::HasLine(log, {last, " suppressed=1"})) << log;
  // The trailing space keeps a longer id such as jobId=20 from matching.
  EXPECT_FALSE(test_support::HasLine(log, {"new mining info", "jobId=2 "})) << log;
}

TEST_F(WrapperTest, StatusReportsNeedAJobAndTheIntervalWithoutALine) {
  Wrapper& wrapper = Started();
  // The status interval is in milliseconds; the wrapper reports it even with no line configured.
  EXPECT_EQ(wrapper.StatusInterval(), 60000);
  EXPECT_EQ(wrapper.GetUploadPubKeyInterval(), 14400);
  // No server is attached, so requests fail before anything is sent.
  EXPECT_EQ(wrapper.Request(test_support::Bytes{1}, constDef::kNock, {}).error(), "server is null");
  // Three advances of 100 s each, 300 s in all, still send no report because there is no job yet.
  for (int i = 0; i < 3; ++i) {
    now_ += 100000;
    wrapper.updateMinerStatus();
  }
  EXPECT_EQ(miner_->statusUpdates, 0);

  wrapper.OnMiningInfo(JobMessage(1, "aGRy"));
  // The first report goes out as soon as a job exists.
  wrapper.updateMinerStatus();
  EXPECT_EQ(miner_->statusUpdates, 1);
  EXPECT_NE(summary_.Json("m").find(R"("speed":["1234"])"), std::string::npos);
  // Exactly 60000 ms after the last report is not enough. One millisecond more, 60001 in all,
  // sends the next report, so the interval must be strictly exceeded.
  now_ += 60000;
  wrapper.updateMinerStatus();
  EXPECT_EQ(miner_->statusUpdates, 1);
  now_ += 1;
  wrapper.updateMinerStatus();
  EXPECT_EQ(miner_->statusUpdates, 2);
}

TEST_F(WrapperTest, StartLoadsThePathsAndAFailingMinerStopsIt) {
  config_->Update([](config::MiningConfig& c) { c.Path = {"a", "refused", "b"}; });
  Started();
  // Paths load asynchronously after Start; the test waits for the miner to record that the load
  // finished.
  ASSERT_TRUE(test_pool::Pool::WaitUntil([&] { return miner_->loadDone == 1; }));
  EXPECT_EQ(miner_->paths, (std::vector<std::string>{"a", "refused", "b"}));

  auto failing = std::make_shared<RecordingMiner>();
  failing->startResult = std::unexpected<std::string>("no engine");
  // The next wrapper's newMiner hands out this failing miner.
  miner_ = failing;
  auto second = std::make_shared<Wrapper>(Options());
  // Start returns the miner's own start error.
  EXPECT_EQ(second->Start().error(), "no engine");
  // The pause gives any asynchronous load time to show; none starts after a failed start.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(failing->loadDone, 0);
}

TEST_F(WrapperTest, PathsLoadFromTheConfigurationAsItWasWhenTheLoadBegan) {
  config_->Update([](config::MiningConfig& c) { c.Path = {"a", "b"}; });
  // While the first path loads, the configuration is changed to a different list.
  miner_->onAddPath = [this](const std::string& path) {
    if (path == "a") config_->Update([](config::MiningConfig& c) { c.Path = {"c"}; });
  };
  Started();
  ASSERT_TRUE(test_pool::Pool::WaitUntil([&] { return miner_->loadDone == 1; }));
  // The load thread writes paths under the miner's mutex.
  std::lock_guard lock(miner_->mu);
  // The load kept the list as it was when the load began, not the one written during it.
  EXPECT_EQ(miner_->paths, (std::vector<std::string>{"a", "b"}));
}

TEST_F(WrapperTest, TheScanRunsWithScanPathOnceThePeriodPassed) {
  Wrapper& wrapper = Started();
  // 10,000 s is far past any scan period.
  now_ += 10'000'000;
  wrapper.scanPath();
  EXPECT_EQ(miner_->scans, 0);  // scanPath is off
  config_->Update([](config::MiningConfig& c) { c.ScanPath = true; });
  // Once ScanPath is on, the first call scans at once because the period has long passed.
  wrapper.scanPath();
  EXPECT_EQ(miner_->scans, 1);
  now_ += 599'000;  // scanMinute 0: every 600 s
  wrapper.scanPath();
  EXPECT_EQ(miner_->scans, 1);
  // 599,000 + 1,000 = 600,000 ms, exactly the 600 s period, and that is enough for the next scan.
  now_ += 1'000;
  wrapper.scanPath();
  EXPECT_EQ(miner_->scans, 2);
}

TEST_F(WrapperTest, ForcedUpgrade) {
  struct Case {
    const char* name;
    const char* reply;
    bool desktop;
    std::vector<std::string> opened;
    int exit;
  };
  // Only a reply with code 200, upgrade true and a non-empty URL stops the wrapper with status 1.
  // The URL is opened only with a desktop present and an http(s) address free of control
  // characters.
  const Case cases[] = {
      {"another code", R"({"code":500,"data":{"upgrade":true,"url":"https://u.example.invalid"}})", true, {}, -1},
      {"no upgrade", R"({"code":200,"data":{"upgrade":false,"url":"https://u.example.invalid"}})", true, {}, -1},
      {"an empty url", R"({"code":200,"data":{"upgrade":true,"url":""}})", true, {}, -1},
      {"a web address", R"({"code":200,"data":{"upgrade":true,"url":"https://u.example.invalid/get"}})", true,
       {"https://u.example.invalid/get"}, 1},
      {"no desktop", R"({"code":200,"data":{"upgrade":true,"url":"https://u.example.invalid/get"}})", false, {}, 1},
      {"not a web address", R"({"code":200,"data":{"upgrade":true,"url":"file:///bin/sh"}})", true, {}, 1},
      {"a control character", R"({"code":200,"data":{"upgrade":true,"url":"https://u.example.invalid/\n-x"}})", true,
       {}, 1},
  };
  // The wrapper is not started, so checkVersion runs only when the loop calls it.
  wrapper_ = std::make_shared<Wrapper>(Options());
  for (const Case& c : cases) {
    {
      std::lock_guard lock(web_.mu);
      web_.versionReply = c.reply;
    }
    opened_.clear();
    stopStatus_ = -1;
    // DISPLAY decides whether a desktop is present; for no desktop, both DISPLAY and
    // WAYLAND_DISPLAY are cleared.
    if (c.desktop) {
      ::setenv("DISPLAY", ":0", 1);
    } else {
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
    }
    // Captures the check's log output to keep the test output quiet.
    testing::internal::CaptureStdout();
    wrapper_->checkVersion();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(opened_, c.opened) << c.name;
    EXPECT_EQ(stopStatus_, c.exit) << c.name;
  }
  ::unsetenv("DISPLAY");
  std::lock_guard lock(web_.mu);
  // The form that was posted names the coin type and the wrapper's version.
  EXPECT_EQ(web_.versionForm, "type=NOCK&version=v1.0.3");
}

TEST_F(WrapperTest, DroppingTheWrapperWaitsForTheStartUpVersionCheck) {
  {
    std::lock_guard lock(web_.mu);
    web_.versionReply = R"({"code":200,"data":{"upgrade":true,"url":"https://u.example.invalid/get"}})";
  }
  // The delay keeps the start-up check in flight while the wrapper is dropped.
  web_.versionDelay = std::chrono::milliseconds(200);
  testing::internal::CaptureStdout();
  Started();
  wrapper_.reset();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(stopStatus_, 1);  // the check ran to its end before the wrapper went
}

// Stop abandons a version check that waits on a service that never answers,
// long before its time-out of 30 s, and the wrapper then goes at once.
TEST_F(WrapperTest, StopAbandonsTheVersionCheckInProgress) {
  // The peer accepts connections but never answers.
  test_support::SilentPeer peer;
  auto options = Options();
  options.hosts.versionCheck = peer.Url("http");
  wrapper_ = std::make_shared<Wrapper>(std::move(options));
  ASSERT_TRUE(wrapper_->Start());
  // Waits until the check has connected, so Stop meets a request in progress.
  ASSERT_TRUE(peer.AwaitConnection());
  // Runs on another thread so a hang shows up as a timeout, not as a stuck test.
  auto stopped = std::async(std::launch::async, [this] {
    wrapper_->Stop();
    wrapper_.reset();
  });
  // The 20 s bound lies below the check's own 30 s time-out.
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // An abandoned check never reaches the stop hook.
  EXPECT_EQ(stopStatus_, -1);
}

TEST_F(WrapperTest, StatusReportBodyAndSignature) {
  Started();
  auto job = chain::ParseMiningInfo(JobMessage(5, "aGRy"), test_support::FakeEngineTable()).value();
  config::MiningConfig config = *config_->Load();
  // Built from an empty entries map, the configuration snapshot, the miner, the job and the
  // metrics.
  StatusReport report = BuildStatusReport(utils::Map(utils::Entries{}), config, *miner_, *job,
                                          test_support::QuickMetrics());
  const auto body = nlohmann::json::parse(report.body);
  ASSERT_TRUE(body.is_array() && body.size() == 1);
  // The body is a JSON array holding one object of report headers and versions.
  EXPECT_EQ(body[0], nlohmann::json::parse(R"json({
      "X-Account": "key-1", "X-Miner": "orewright-NOCK v1.0.3", "X-Minername": "rig-7",
      "X-Capacity": "1234", "X-R-Capacity": "1234", "X-Scan-Time": "0", "X-Real-IP": "127.0.0.1",
      "User-Agent": "(linux amd64)-(Test CPU / 12.3%)-(2.00 KiB/1.00 KiB/512 B)",
      "version": "v1.0.3.1", "full-version": "orewright-NOCK v1.0.3.1"})json"));
  const std::string_view text = report.body;
  // The signature is the first 20 characters of Md5Byte over the job's sign key and the body's
  // bytes.
  EXPECT_EQ(report.signature,
            util::Md5Byte(job->GetSignKey(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
                .substr(0, 20));
  EXPECT_EQ(report.jobId, 5u);

  // Another block header signs the same body differently; a relay adds the gantry information.
  auto other = chain::ParseMiningInfo(JobMessage(5, "bmV3"), test_support::FakeEngineTable()).value();
  // Setting a proxy adds the Gantry-Information field, built from the empty map.
  config.Url.proxy = "http://relay.example.invalid:8080";
  const StatusReport relayed = BuildStatusReport(utils::Map(utils::Entries{}), config, *miner_, *other,
                                                 test_support::QuickMetrics());
  EXPECT_EQ(nlohmann::json::parse(relayed.body)[0]["Gantry-Information"], "{}");
  config.Url.proxy.clear();
  // With the proxy cleared, the only change from the first report is the sign key, and the
  // signature differs.
  EXPECT_NE(BuildStatusReport(utils::Map(utils::Entries{}), config, *miner_, *other, test_support::QuickMetrics())
                .signature,
            report.signature);
}

TEST_F(WrapperTest, LoginChecksItsArgumentsInOrder) {
  Wrapper& wrapper = Started();
  struct Case {
    nlohmann::json args;
    const char* error;
  };
  const Case cases[] = {
      {nlohmann::json::object(), "account is empty"},
      {{{"account", "a"}}, "password is empty"},
      {{{"account", "a"}, {"password", "p"}}, "code is empty"},
  };
  // The arguments are checked in the order account, password, code, and each missing one gives its
  // own error.
  for (const Case& c : cases) EXPECT_EQ(wrapper.Login(entity::Params(c.args)).error(), c.error);
  std::lock_guard lock(web_.mu);
  // An empty recorded body shows that no failed check reached the login service.
  EXPECT_EQ(web_.loginBody, "");
}

TEST_F(WrapperTest, AFailedLoginFetchesAFreshSessionAndASuccessSavesTheCookie) {
  Wrapper& wrapper = Started();
  // The first code fetch opens session s1; the image comes back as binary JSON.
  EXPECT_EQ(wrapper.VerificationCode().value(), (nlohmann::json{{"img", nlohmann::json::binary(
                                                                     {'i', 'm', 'g', '-', 'f', 'o', 'r', '-', 's', '1'})}}));
  const entity::Params bad(nlohmann::json{{"account", "bad@example.invalid"}, {"password", "p"}, {"code", "1234"}});
  // A refused login returns the service's message as its error.
  EXPECT_EQ(wrapper.Login(bad).error(), "bad login");
  {
    std::lock_guard lock(web_.mu);
    // The wrapper renames the arguments: code goes as auth and account as email, and the current
    // session is added.
    EXPECT_EQ(nlohmann::json::parse(web_.loginBody),
              (nlohmann::json{{"auth", "1234"}, {"email", "bad@example.invalid"}, {"password", "p"}, {"session", "s1"}}));
    EXPECT_EQ(web_.loginType, "application/json; charset=utf-8");
    EXPECT_EQ(web_.loginAgent, "nock-miner-v1.0.3-2025-08-14 16:45:21 GMT");
  }
  // After a failed login the wrapper took a fresh session, s2.
  const auto image = wrapper.VerificationCode().value()["img"].get_binary();
  EXPECT_EQ(std::string(image.begin(), image.end()), "img-for-s2");

  EXPECT_EQ(wrapper.GetUserInfo({}).error(), "not signed in");  // the configured token is stale
  const entity::Params good(nlohmann::json{{"account", "good@example.invalid"}, {"password", "p"}, {"code", "1"}});
  ASSERT_TRUE(wrapper.Login(good));
  // The cookie from Set-Cookie becomes the token, both in memory and in the saved file.
  EXPECT_EQ(config_->Load()->Token, "sid=abc");
  EXPECT_NE(ReadFile(dir_ / "config.yaml").find("token: sid=abc"), std::string::npos);
  // With the new cookie, user info returns the account, and the uid 77 is kept.
  EXPECT_EQ(wrapper.GetUserInfo({}).value(), "me@example.invalid");
  EXPECT_EQ(wrapper.GetUid(), 77u);
}

TEST_F(WrapperTest, SettingsAndPathsChangeAndSaveTheConfiguration) {
  Wrapper& wrapper = Started();
  ASSERT_TRUE(wrapper.ModifyMinerName(entity::Params(nlohmann::json{{"name", "rig-8"}})));
  // Setting echoes the values back as strings; scanTime is stored as scanMinute.
  EXPECT_EQ(wrapper.Setting(entity::Params(nlohmann::json{{"scan", true}, {"scanTime", 15}})).value(),
            (nlohmann::json{{"scan", "true"}, {"scanTime", "15"}}));
  const std::string saved = ReadFile(dir_ / "config.yaml");
  EXPECT_NE(saved.find("minerName: rig-8"), std::string::npos);
  EXPECT_NE(saved.find("scanMinute: 15"), std::string::npos);

  // Without "X-Account" nothing is saved.
  std::filesystem::remove(dir_ / "config.yaml");
  wrapper.SetProxyInfo(entity::Params(nlohmann::json{{"Gantryname", "g"}}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "config.yaml"));
  wrapper.SetProxyInfo(entity::Params(nlohmann::json{{"X-Account", "key-2"}}));
  EXPECT_EQ(config_->Load()->ApiKey, "key-2");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "config.yaml"));

  // AddPath accepts an empty path, while AddPlotPath rejects both an empty path and a duplicate.
  ASSERT_TRUE(wrapper.AddPath(entity::Params(nlohmann::json{{"path", ""}})));
  EXPECT_EQ(config_->Load()->Path, std::vector<std::string>{""});
  EXPECT_EQ(wrapper.AddPlotPath(entity::Params(nlohmann::json{{"path", ""}})).error(), "路径不能为空");
  ASSERT_TRUE(wrapper.AddPlotPath(entity::Params(nlohmann::json{{"path", "/plots"}})));
  EXPECT_EQ(wrapper.AddPlotPath(entity::Params(nlohmann::json{{"path", "/plots"}})).error(), "路径已存在");
  // Both kinds of path share the one Path list in the configuration.
  EXPECT_EQ(config_->Load()->Path, (std::vector<std::string>{"", "/plots"}));
  EXPECT_TRUE(wrapper.GetAllSpaces().empty());
  EXPECT_TRUE(wrapper.GetSpaces("/plots").empty());
}

TEST(CheckApiKeyTest, ThirtySixCharactersInFivePieces) {
  const std::pair<std::string, bool> cases[] = {
      {"12345678-1234-1234-1234-123456789012", true},
      {"12345678-1234-1234-12341-23456789012", true},
      {"123456789-1234-1234-1234123456789012", false},  // three hyphens
      {"1234567-1234-1234-1234-123456789012", false},   // 35 characters
      {"1234567-1234-1234-1234-1234-56789012", false},  // five hyphens
      {"", false},
  };
  // Only the length of 36 and four hyphens count: the second case shows that hyphen positions do
  // not matter.
  for (const auto& [key, ok] : cases) {
    const auto checked = chain::CheckApiKey(key);
    EXPECT_EQ(checked.has_value(), ok) << key;
    if (!ok) {
      // Every rejection gives the same text.
      EXPECT_EQ(checked.error(), "unknown type");
    }
  }
}

TEST(MinerConfigTest, TheFormFollowsTheScanSettings) {
  config::MiningConfig config;
  config.ScanPath = true;
  config.ScanMinute = 30;
  const nlohmann::json form = chain::GetMinerConfig(config).Json();
  EXPECT_EQ(form["setting"]["title"], "系统设置");
  // The scan switch is shown as "1" or "0", and the minutes as text.
  EXPECT_EQ(form["setting"]["list"][0]["value"], "1");
  EXPECT_EQ(form["setting"]["list"][0]["options"][1], (nlohmann::json{{"text", "关闭"}, {"value", "0"}, {"select", false}}));
  EXPECT_EQ(form["setting"]["list"][1]["value"], "30");
  EXPECT_EQ(form["new"]["list"][0]["title"], "请选择文件路径");
  EXPECT_EQ(form["info"][2], (nlohmann::json{{"field", "task"}, {"title", "当前任务"}}));
  EXPECT_EQ(form["table"]["item"], (nlohmann::json{{"add", "false"}, {"remove", "true"}}));
  EXPECT_EQ(form["table"]["list"][0]["percent"], 0.3);
}

}  // namespace
}  // namespace client::miner
