#include "miner/server/websocket/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>

#include "client/log_lines.h"
#include "client/miner/server/websocket/connect_proxy.h"
#include "client/miner/server/websocket/pool_fixture.h"
#include "client/silent_peer.h"
#include "client/stalling_relay.h"
#include "client/stdout_file.h"
#include "entity/binary_message.h"
#include "message/nock/message.pb.h"
#include "miner/util/bitcode.h"
#include "summary/summary.h"
#include "utils/stack_trace.h"

namespace client::miner::server::websocket {
namespace {

using test_pool::Bytes;
using test_pool::Pool;
using test_support::MakeLine;
using test_support::PoolFor;
using test_support::RecordingWrapper;

Bytes Of(const entity::BinaryMessage& message) {
  const auto bytes = message.Bytes();
  return Bytes(bytes.begin(), bytes.end());
}

Bytes TextBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes JobFrame(std::uint32_t id) {
  ::nock::MiningInfo job;
  job.set_job_id(id);
  return test_pool::JobFrame(job);
}

// A connection to a plain pool, with standard output kept for the log lines.
class WebsocketServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = pool_.Listen();
    wrapper_.SetLine(MakeLine("line-a", pool_.Url()));
    wrapper_.SetProxyInfo(utils::Map{{"x-account", "acc-1"}, {"Gantryname", "relay"}, {"binary", 1}});
    settings_.summary = &summary_;
  }
  // The stop waits for the read loop and the checks, which a gate holds.
  void TearDown() override {
    wrapper_.jobGate.Open();
    wrapper_.connectGate.Open();
    Finish();
    out_.reset();
  }

  void Finish() {
    if (server_) server_->Stop();
    server_.reset();
  }

  void Start() {
    if (!out_) out_.emplace();
    server_ = Server::NewServer(wrapper_, "NOCK", "", settings_);
  }
  // Ends the capture. Failure messages went to the captured output too, so
  // after a failure it is shown.
  std::string Log() {
    std::string log = out_ ? out_->Text() : std::string();
    out_.reset();
    return log;
  }
  // Whether a line holding every part is logged, within the pool's waiting
  // time.
  bool Logged(std::initializer_list<std::string_view> parts) {
    return Pool::WaitUntil([&] { return test_support::HasLine(out_->Text(), parts); });
  }
  bool Connected(std::size_t sessions = 1) {
    return Pool::WaitUntil([&] { return pool_.Texts().size() >= sessions && pool_.Accepted() >= sessions; });
  }
  bool HasText(std::string_view needle) {
    return Pool::WaitUntil([&] {
      for (const auto& text : pool_.Texts()) {
        if (text.find(needle) != std::string::npos) return true;
      }
      return false;
    });
  }

  Pool pool_{PoolFor(false)};
  std::uint16_t port_ = 0;
  RecordingWrapper wrapper_;
  Settings settings_ = test_support::FastSettings();
  summary::Summary summary_;
  std::shared_ptr<Server> server_;
  std::optional<test_support::StdoutFile> out_;
};

TEST(FrameKeys, DeriveTheProfilesKnownKeys) {
  const FrameKeys keys = DeriveFrameKeys(BuiltInPoolProfile());
  // MD5 of the two opened test sources.
  EXPECT_EQ(keys.send, "8ca9c99a1ead25012c597cba990a6e40");
  EXPECT_EQ(keys.receive, "4f6776e477e231a1225d4720d79bd124");
}

TEST(Handshake, UserAgent) {
  EXPECT_EQ(UserAgent("NOCK", ""), "Quarn-Miner-NOCKv1.0.3 (Build 2025-08-14 16:45:21 GMT)Chain-NOCK");
}

TEST_F(WebsocketServerTest, HandshakeCarriesProxyInfoAndLoginFollows) {
  Start();
  ASSERT_TRUE(Connected());
  const auto handshake = pool_.Handshakes().front();
  const auto header = [&](const std::string& name) {
    for (const auto& [key, value] : handshake) {
      if (key == name) return value;
    }
    return std::string("<absent>");
  };
  EXPECT_EQ(header("X-Account"), "acc-1");
  EXPECT_EQ(header("Gantryname"), "relay");
  EXPECT_EQ(header("Binary"), "1");
  EXPECT_EQ(header("User-Agent"), UserAgent("NOCK", ""));
  EXPECT_EQ(pool_.Texts().front(),
            R"({"method":"login","params":{"Gantryname":"relay","binary":1,"x-account":"acc-1"}})");
  // Every frame reached the pool scrambled with the send key.
  EXPECT_NE(pool_.RawFrames().front(), TextBytes(pool_.Texts().front()));
  const std::string log = Log();
  EXPECT_NE(log.find("connect success"), std::string::npos);
  EXPECT_EQ(log.find("Connect "), std::string::npos);  // showLine unset
  EXPECT_EQ(wrapper_.Outcomes(), std::vector<bool>{true});
}

// Each message reaches the wrapper once, decoded: JSON jobs without a record,
// binary jobs with theirs (or why their body is none), the login, and a
// binary message of another type with its type and body.
TEST_F(WebsocketServerTest, JobsArriveScrambledOrPlain) {
  Start();
  ASSERT_TRUE(Connected());
  pool_.SendText(R"({"method":"job","params":{"id":1}})", false);
  pool_.SendText(R"({"method":"job","params":{"id":2}})", true);
  pool_.Send(JobFrame(7), false);
  pool_.Send(JobFrame(8), true);
  pool_.Send(Of(entity::NewBinaryMessageWrite(service::MiningInfo, std::uint32_t{9})), true);  // no record
  pool_.Send(Of(entity::NewBinaryMessageWrite(std::uint32_t{7}, std::uint8_t{0xaa})), true);
  pool_.Send(Of(entity::NewBinaryMessageWrite(service::Login, std::uint8_t{0xbb})), true);
  pool_.SendText("{}", false);  // 2 bytes: ignored
  pool_.SendText(R"({"method":"other"})", true);
  pool_.SendText(R"({"method":"job")", true);  // not JSON: ignored
  pool_.Send(Of(entity::NewBinaryMessageWrite(std::uint32_t{8})), true);
  ASSERT_TRUE(Pool::WaitUntil([&] { return wrapper_.Binaries().size() == 2; }));
  const auto jobs = wrapper_.Jobs();
  ASSERT_EQ(jobs.size(), 5u);
  EXPECT_FALSE(jobs[0].record);
  EXPECT_FALSE(jobs[1].record);
  ASSERT_TRUE(jobs[2].record && *jobs[2].record);
  EXPECT_EQ((*jobs[2].record)->job_id(), 7u);
  ASSERT_TRUE(jobs[3].record && *jobs[3].record);
  EXPECT_EQ((*jobs[3].record)->job_id(), 8u);
  ASSERT_TRUE(jobs[4].record);
  EXPECT_EQ(jobs[4].record->error(), "EOF");
  const auto binaries = wrapper_.Binaries();
  EXPECT_EQ(binaries[0].type, 7u);
  EXPECT_EQ(binaries[0].body, Bytes{0xaa});
  EXPECT_EQ(binaries[1].type, 8u);
  EXPECT_TRUE(binaries[1].body.empty());
  ASSERT_EQ(wrapper_.Logins().size(), 1u);
  EXPECT_EQ(wrapper_.Logins()[0].body, Bytes{0xbb});
}

// Text nested past what the client reads is refused before it is parsed,
// whose recursion it would exhaust; the connection reads on.
TEST_F(WebsocketServerTest, TextNestedTooDeepIsIgnored) {
  Start();
  ASSERT_TRUE(Connected());
  pool_.SendText(R"({"method":"job","params":)" + std::string(1 << 20, '[') + std::string(1 << 20, ']') + "}");
  pool_.SendText(R"({"method":"job","params":{"id":2}})");
  ASSERT_TRUE(Pool::WaitUntil([&] { return !wrapper_.Jobs().empty(); }));
  pool_.Send(Of(entity::NewBinaryMessageWrite(std::uint32_t{7})));
  ASSERT_TRUE(Pool::WaitUntil([&] { return !wrapper_.Binaries().empty(); }));
  EXPECT_EQ(wrapper_.Jobs().size(), 1u);
}

TEST_F(WebsocketServerTest, ResultMessagesLogDeliverAndCount) {
  Start();
  ASSERT_TRUE(Connected());
  pool_.SendText(R"({"method":"result","proxy":true,"job":{"id":9}})");
  pool_.SendText(R"({"method":"result","success":"fail","message":"pool says no"})");
  pool_.SendText(R"({"method":"result","type":"proof","status":0})");
  pool_.SendText(R"({"method":"result","type":"proof","status":3})");
  pool_.SendText(R"({"method":"result","type":"proof","status":0})");
  ASSERT_TRUE(Pool::WaitUntil([&] {
    return summary_.Json("m").find(R"("rejected":1)") != std::string::npos &&
           summary_.Json("m").find(R"("acceped":2)") != std::string::npos;
  }));
  ASSERT_EQ(wrapper_.Jobs().size(), 1u);
  EXPECT_FALSE(wrapper_.Jobs()[0].record);
  const std::string log = Log();
  EXPECT_NE(log.find("gantry"), std::string::npos);
  EXPECT_NE(log.find(pool_.Url()), std::string::npos);
  EXPECT_NE(log.find("pool says no"), std::string::npos);
}

TEST_F(WebsocketServerTest, SendJoinsTheMapsFirstWinning) {
  Start();
  ASSERT_TRUE(Connected());
  server_->Send("status", utils::Map{{"a", 1}}, utils::Map{{"a", 2}, {"b", 3}});
  EXPECT_TRUE(HasText(R"({"method":"status","params":{"a":1,"b":3}})"));
}

TEST_F(WebsocketServerTest, KeepLiveIsSentOnItsPeriod) {
  settings_.keepLivePeriod = std::chrono::milliseconds(30);
  Start();
  EXPECT_TRUE(HasText(R"({"method":"keeplive","params":{}})"));
}

TEST_F(WebsocketServerTest, RedirectAndPoolCloseReconnectWithANewLogin) {
  Start();
  ASSERT_TRUE(Connected());
  pool_.SendText(R"({"method":"redirect","url":"wss://elsewhere.invalid"})");
  ASSERT_TRUE(Connected(2));
  pool_.CloseSessions();
  ASSERT_TRUE(Connected(3));
  const std::string log = Log();
  EXPECT_NE(log.find("redirect"), std::string::npos);
  EXPECT_NE(log.find("elsewhere.invalid"), std::string::npos);
  EXPECT_NE(log.find("read message fail"), std::string::npos);
  for (const auto& handshake : pool_.Handshakes()) EXPECT_FALSE(handshake.empty());
}

// Each login gets the pool's current job, the one it started with or the
// one sent since, then the frames that follow a login's job.
TEST_F(WebsocketServerTest, EachLoginGetsThePoolsCurrentJobThenWhatFollowsIt) {
  auto options = PoolFor(false);
  options.job = JobFrame(1);
  options.afterJob = {JobFrame(9)};
  Pool pool(std::move(options));
  pool.Listen();
  wrapper_.SetLine(MakeLine("line-b", pool.Url()));
  const auto jobIds = [&] {
    std::vector<std::uint32_t> ids;
    for (const basic::Job& job : wrapper_.Jobs()) {
      ids.push_back(job.record && *job.record ? (*job.record)->job_id() : 0);
    }
    return ids;
  };
  Start();
  ASSERT_TRUE(Pool::WaitUntil([&] { return jobIds().size() == 2; }));
  pool.SendJob(JobFrame(2));
  ASSERT_TRUE(Pool::WaitUntil([&] { return jobIds().size() == 3; }));
  pool.CloseSessions();
  ASSERT_TRUE(Pool::WaitUntil([&] { return jobIds().size() == 5; }));
  EXPECT_EQ(jobIds(), (std::vector<std::uint32_t>{1, 9, 2, 2, 9}));
}

TEST_F(WebsocketServerTest, ANewLineAddressMovesTheConnection) {
  Pool second(PoolFor(false));
  second.Listen();
  Start();
  ASSERT_TRUE(Connected());
  wrapper_.SetLine(MakeLine("line-b", second.Url()));
  EXPECT_TRUE(Pool::WaitUntil([&] { return second.Texts().size() == 1; }));
  EXPECT_EQ(pool_.Accepted(), 1u);
}

// Three keep-alive periods without a frame: a pool that answers the pings
// stays past them, one that completed its handshake and then went quiet is
// left, with a line naming it, and dialled again. The answering pool gets
// periods of a second, so that only a pause of some two seconds in this
// process, as a loaded machine can make, would read as its silence.
TEST_F(WebsocketServerTest, OnlyAPoolSilentForThreeKeepAlivePeriodsIsDialledAgain) {
  // Read at start-up, as the program reads it when logging starts: read by
  // the first log line, on the check timer, it would hold back the first
  // keep-alive.
  utils::ReadDebugInformation();
  settings_.keepLivePeriod = std::chrono::seconds(1);
  Start();
  ASSERT_TRUE(Connected());
  EXPECT_FALSE(Pool::WaitUntil([&] { return pool_.Accepted() > 1; }, 4 * settings_.keepLivePeriod));
  Finish();
  EXPECT_EQ(Log().find("no message from pool"), std::string::npos);

  settings_.keepLivePeriod = std::chrono::milliseconds(250);
  auto options = PoolFor(false);
  options.silent = true;
  Pool silent(options);
  silent.Listen();
  wrapper_.SetLine(MakeLine("quiet-line", silent.Url()));
  Start();
  // The third dial comes after the second connection has logged its success.
  ASSERT_TRUE(Pool::WaitUntil([&] { return silent.Accepted() >= 3; }));
  EXPECT_TRUE(silent.Texts().empty());
  const std::string log = Log();
  const std::size_t closed = log.find("msg=\"no message from pool, close connection\"");
  ASSERT_NE(closed, std::string::npos) << log;
  EXPECT_NE(log.find("name=quiet-line", closed), std::string::npos);
  EXPECT_NE(log.find("msg=\"connect success\" name=quiet-line", closed), std::string::npos);
}

TEST_F(WebsocketServerTest, APoolThatDropsEveryConnectionIsDialledAgainEachTime) {
  auto options = PoolFor(false);
  options.dropEvery = std::chrono::milliseconds(100);
  Pool dropping(options);
  dropping.Listen();
  wrapper_.SetLine(MakeLine("dropping", dropping.Url()));
  Start();
  EXPECT_TRUE(Pool::WaitUntil([&] { return dropping.Texts().size() >= 3 && dropping.Accepted() >= 3; }));
}

// A dial that hangs, at the proxy's tunnel, the TLS handshake of a "wss"
// line or the WebSocket handshake, is abandoned by the stop long before the
// handshake budget, and the stop logs no failure.
TEST_F(WebsocketServerTest, TheStopAbandonsADialThatHangs) {
  settings_.handshakeBudget = std::chrono::minutes(10);
  for (const std::string step : {"proxy", "tls", "websocket"}) {
    SCOPED_TRACE(step);
    test_support::SilentPeer peer;
    if (step == "proxy") {
      ::setenv("HTTP_PROXY", peer.Url("http").c_str(), 1);
      wrapper_.SetLine(MakeLine("hanging", "ws://pool.proxy-test.invalid:" + std::to_string(port_)));
    } else {
      wrapper_.SetLine(MakeLine("hanging", peer.Url(step == "tls" ? "wss" : "ws"), step == "tls" ? "wss" : ""));
    }
    Start();
    const bool dialling = peer.AwaitConnection();
    auto shutdown = std::async(std::launch::async, [&] { server_->Shutdown(); });
    const bool stopped = shutdown.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    ::unsetenv("HTTP_PROXY");
    Finish();
    const std::string log = Log();
    ASSERT_TRUE(dialling);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(log.find("connect fail"), std::string::npos) << log;
  }
}

// The client's socket is the one whose peer is the pool's port.
TEST_F(WebsocketServerTest, TheSocketKeepsTcpKeepAliveOn) {
  Start();
  ASSERT_TRUE(Connected());
  std::optional<int> client;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET &&
        ntohs(peer.sin_port) == port_) {
      client = fd;
    }
  }
  ASSERT_TRUE(client);
  const auto option = [&](int level, int name) {
    int value = -1;
    socklen_t length = sizeof value;
    ::getsockopt(*client, level, name, &value, &length);
    return value;
  };
  EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 30);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 10);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);
}

TEST_F(WebsocketServerTest, MessageAboveTheReadLimitClosesTheConnection) {
  settings_.readLimit = 1024;
  Start();
  ASSERT_TRUE(Connected());
  pool_.Send(Bytes(2048, 'x'), false);
  ASSERT_TRUE(Connected(2));
  EXPECT_NE(Log().find("read message fail"), std::string::npos);
  EXPECT_TRUE(wrapper_.Jobs().empty());
}

// The pool goes on sending but stops reading, behind a path whose buffers a
// frame larger than them fills: the write of that frame, not done within the
// limit, closes the connection with a line naming the cause, and the next
// check dials again. A request made behind the frame is held and goes out
// after the next login, and is answered.
TEST_F(WebsocketServerTest, AWriteThePoolDoesNotTakeWithinTheLimitClosesTheConnection) {
  test_support::StallingRelay relay(port_, 64 << 10);
  wrapper_.SetLine(MakeLine("stalling", relay.Url("ws")));
  settings_.writeLimit = std::chrono::milliseconds(300);
  settings_.requestTimeout = std::chrono::seconds(20);
  Start();
  ASSERT_TRUE(Connected());
  relay.Stall();
  server_->SendBinary(Bytes(std::size_t{8} << 20, 'x'));
  auto reply = std::async(std::launch::async, [this] {
    return server_->Request(Of(entity::NewEnclosedMessageWrite(service::Proof, std::uint32_t{0xabcd})), 18, {});
  });
  ASSERT_TRUE(Logged({"level=error msg=\"send message fail\"",
                      "error=\"not written within 300 ms, connection closed\""}));
  const auto answered = reply.get();
  ASSERT_TRUE(answered.has_value()) << answered.error();
  EXPECT_EQ(relay.Accepted(), 2u);
  EXPECT_EQ(pool_.Requests().size(), 1u);
  EXPECT_TRUE(test_support::HasLine(Log(), {"msg=\"read message fail\""}));
}

TEST_F(WebsocketServerTest, ShowLineLogsEachDial) {
  ::setenv("showLine", "1", 1);
  Start();
  ASSERT_TRUE(Connected());
  ::unsetenv("showLine");
  const std::string log = Log();
  EXPECT_NE(log.find("Connect"), std::string::npos);
  EXPECT_NE(log.find("type="), std::string::npos);
}

TEST_F(WebsocketServerTest, FailedDialsReportAndRetry) {
  wrapper_.SetLine(MakeLine("dead-line", "ws://127.0.0.1:1"));
  Start();
  ASSERT_TRUE(Pool::WaitUntil([&] { return wrapper_.Outcomes().size() >= 2; }));
  EXPECT_FALSE(wrapper_.Outcomes()[0]);
  const std::string log = Log();
  EXPECT_NE(log.find("connect fail"), std::string::npos);
  EXPECT_NE(log.find("dead-line"), std::string::npos);
}

TEST_F(WebsocketServerTest, NetworkErrorEndsTheProcessOnAFailedDial) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  wrapper_.SetLine(MakeLine("dead-line", "ws://127.0.0.1:1"));
  EXPECT_EXIT(
      {
        ::setenv("NETWORK_ERROR", "1", 1);
        auto server = Server::NewServer(wrapper_, "NOCK", "", settings_);
        std::this_thread::sleep_for(std::chrono::seconds(5));
      },
      testing::ExitedWithCode(1), "");
}

// A profile without an identity (the repository's own) has nothing to load;
// one that is set but unreadable is logged. Plain lines work either way.
TEST_F(WebsocketServerTest, OnlyAnIdentitySetButUnreadableIsLogged) {
  struct Case {
    const char* name;
    std::function<void(PoolProfile&)> change;
    bool logged;
  };
  const Case cases[] = {
      {"the built-in profile's", [](PoolProfile& profile) { profile = BuiltInPoolProfile(); }, false},
      {"a key that is no key",
       [](PoolProfile& profile) {
         profile.clientKey = "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n";
       },
       true},
      {"a certificate without its key", [](PoolProfile& profile) { profile.clientKey.clear(); }, true},
  };
  ASSERT_FALSE(HasIdentity(BuiltInPoolProfile()));
  std::size_t sessions = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.profile = test_support::TestProfile();
    c.change(settings_.profile);
    Start();
    ASSERT_TRUE(Connected(++sessions));
    Finish();
    EXPECT_EQ(Log().find("load ssl key fail") != std::string::npos, c.logged);
  }
}

TEST_F(WebsocketServerTest, EnvironmentProxyTunnelsWithBasicAuth) {
  test_support::ConnectProxy proxy;
  const std::string address = "http://miner%40x:p%3Ass@127.0.0.1:" + std::to_string(proxy.port());
  ::setenv("HTTP_PROXY", address.c_str(), 1);
  wrapper_.SetLine(MakeLine("proxied", "ws://pool.proxy-test.invalid:" + std::to_string(port_) + "/ws"));
  Start();
  const bool connected = Connected();
  ::unsetenv("HTTP_PROXY");
  Finish();
  ASSERT_TRUE(connected);
  const auto seen = proxy.Requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].target, "pool.proxy-test.invalid:" + std::to_string(port_));
  // "miner@x:p:ss" in Base64.
  EXPECT_EQ(seen[0].authorization, "Basic bWluZXJAeDpwOnNz");
}

// Binary requests against the pool's answers.
class RequestTest : public WebsocketServerTest {
 protected:
  void Answer(std::function<std::optional<Bytes>(std::uint32_t id)> reply) {
    pool_.OnRequest([reply = std::move(reply)](const test_pool::SeenRequest& seen) { return reply(seen.id); });
  }
  std::expected<entity::BinaryMessage, std::string> Ask() {
    return server_->Request(Of(entity::NewEnclosedMessageWrite(service::Proof, std::uint32_t{0xabcd})), 18, {});
  }
  // Starts and sends a request that the pool holds unanswered; the pool has
  // seen it on return.
  std::future<std::expected<entity::BinaryMessage, std::string>> StartWithARequestInFlight() {
    Start();
    EXPECT_TRUE(Connected());
    Answer([](std::uint32_t) { return std::nullopt; });
    auto inFlight = std::async(std::launch::async, [this] { return Ask(); });
    EXPECT_TRUE(Pool::WaitUntil([&] { return pool_.Requests().size() == 1; }));
    return inFlight;
  }
};

TEST_F(RequestTest, FrameCarriesCoinIdAndTheEnclosedMessage) {
  Start();
  ASSERT_TRUE(Connected());
  ASSERT_TRUE(Ask().has_value());
  const auto request = pool_.Requests().front();
  EXPECT_EQ(request.coin, 18u);
  EXPECT_LT(request.id, 0x80000000u);
  EXPECT_EQ(request.message, (Bytes{1, 0, 0, 0, 0xcd, 0xab, 0, 0}));
  // On the wire: the request frame with the enclosed message and its length,
  // scrambled with the profile's send key.
  const Bytes frame =
      test_support::Scrambled(test_support::RequestFrame(request.id, {8, 0, 0, 0, 1, 0, 0, 0, 0xcd, 0xab, 0, 0}));
  const auto raw = pool_.RawFrames();
  EXPECT_NE(std::find(raw.begin(), raw.end(), frame), raw.end());
}

TEST_F(RequestTest, RepliesGiveDataOrTheirError) {
  struct Case {
    const char* name;
    std::function<Bytes(std::uint32_t)> reply;
    std::optional<Bytes> data;  // else the error
    std::string error;
    bool logged;
  };
  const auto raw = [](std::uint32_t id, Bytes tail) {
    Bytes frame = Of(entity::NewBinaryMessageWrite(service::Request, id));
    frame.insert(frame.end(), tail.begin(), tail.end());
    return frame;
  };
  const std::vector<Case> cases = {
      {"empty data",
       [&](std::uint32_t id) {
         return raw(id, {1, 0, 0, 0, 0});
       },
       Bytes{}, "", false},
      {"data",
       [](std::uint32_t id) {
         return test_pool::ReplyFrame(id, true, {7, 8});
       },
       Bytes{7, 8}, "", false},
      {"failure text", [](std::uint32_t id) { return test_pool::ReplyFrame(id, false, TextBytes("busy")); },
       std::nullopt, "busy", false},
      {"failure text cut short",
       [&](std::uint32_t id) {
         return raw(id, {0, 5, 0, 0, 0, 'a', 'b'});
       },
       std::nullopt, "wrong message type", true},
      {"failure without text", [&](std::uint32_t id) { return raw(id, {0}); }, std::nullopt, "", false},
      {"success without data", [&](std::uint32_t id) { return raw(id, {1}); }, Bytes{}, "", false},
      {"data cut short",
       [&](std::uint32_t id) {
         return raw(id, {1, 9, 0, 0, 0, 1});
       },
       std::nullopt, "wrong message type", false},
  };
  Start();
  ASSERT_TRUE(Connected());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answer([&](std::uint32_t id) { return c.reply(id); });
    const std::size_t before = out_->Text().size();
    auto result = Ask();
    const std::string log = out_->Text().substr(before);
    if (c.data) {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(Of(*result), *c.data);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_EQ(log.find("wrong message type") != std::string::npos, c.logged);
  }
}

// The pool judges proofs as a pool does: a proof for its current job with a
// nonce it has not seen is accepted; a repeat, or a proof for another job,
// fails with the pool's reason, and is counted; the verdict of each follows.
TEST_F(RequestTest, ThePoolRefusesARepeatedProofAndOneForAnotherJob) {
  Start();
  ASSERT_TRUE(Connected());
  const auto submit = [&](std::uint32_t job, const std::string& nonce) {
    ::nock::Submit::Request proof;
    proof.set_job_id(job);
    proof.set_nonce(nonce);
    return server_->Request(Of(entity::NewEnclosedMessageWrite(service::Proof, proof)), 18, {});
  };
  const struct {
    std::uint32_t currentJob, job;
    std::string nonce;
    std::string refusal;  // none: accepted
  } cases[] = {
      {1, 1, "a", ""},
      {1, 1, "a", "duplicate nonce"},
      {1, 2, "b", "stale job"},
      {2, 2, "a", ""},
      {2, 1, "c", "stale job"},
      {2, 2, "a", "duplicate nonce"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("job " + std::to_string(c.job) + ", nonce " + c.nonce);
    pool_.SendJob(JobFrame(c.currentJob));
    const auto reply = submit(c.job, c.nonce);
    EXPECT_EQ(reply.has_value(), c.refusal.empty());
    if (!reply) {
      EXPECT_EQ(reply.error(), c.refusal);
    }
  }
  const test_pool::ProofCounts counts = pool_.Proofs();
  EXPECT_EQ(counts.accepted, 2u);
  EXPECT_EQ(counts.duplicates, 2u);
  EXPECT_EQ(counts.stale, 2u);
  EXPECT_TRUE(Pool::WaitUntil([&] {
    return summary_.Json("m").find(R"("rejected":4)") != std::string::npos &&
           summary_.Json("m").find(R"("acceped":2)") != std::string::npos;
  })) << summary_.Json("m");
}

TEST_F(RequestTest, ALateReplyIsDroppedAfterTheTimeOut) {
  settings_.requestTimeout = std::chrono::milliseconds(100);
  Start();
  ASSERT_TRUE(Connected());
  Answer([](std::uint32_t) { return std::nullopt; });
  EXPECT_EQ(Ask().error(), "request timed out");
  const std::uint32_t lateId = pool_.Requests().back().id;
  pool_.Send(test_pool::ReplyFrame(lateId, true, {1}));
  pool_.Send(test_pool::ReplyFrame(12345, false, TextBytes("nobody asked")));
  pool_.Send(Of(entity::NewBinaryMessageWrite(std::uint32_t{7})));  // read after both replies
  ASSERT_TRUE(Pool::WaitUntil([&] { return wrapper_.Binaries().size() == 1; }));
  Answer([](std::uint32_t id) { return test_pool::ReplyFrame(id, true, {2}); });
  auto next = Ask();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(Of(*next), Bytes{2});
}

// At shutdown a request in flight is still answered on the open
// connection, and the shutdown ends with its answer; a later request fails
// at once, and nothing dials again.
TEST_F(RequestTest, AtShutdownARequestInFlightIsAnsweredAndNothingDialsAgain) {
  settings_.shutdownGrace = std::chrono::seconds(60);
  auto inFlight = StartWithARequestInFlight();
  auto shutdown = std::async(std::launch::async, [&] { server_->Shutdown(); });
  // The shutdown holds for the request; the answer comes while it waits.
  ASSERT_EQ(shutdown.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  pool_.Send(test_pool::ReplyFrame(pool_.Requests().front().id, true, {5}));
  const auto answered = inFlight.get();
  ASSERT_TRUE(answered.has_value()) << answered.error();
  EXPECT_EQ(Of(*answered), Bytes{5});
  ASSERT_EQ(shutdown.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(Ask().error(), kDroppedAtShutdown);
  EXPECT_FALSE(Pool::WaitUntil([&] { return pool_.Accepted() > 1; }, std::chrono::seconds(1)));
  EXPECT_EQ(pool_.Requests().size(), 1u);
  // The connection the shutdown closed is no failure.
  EXPECT_EQ(Log().find("read message fail"), std::string::npos);
}

TEST_F(RequestTest, AtShutdownARequestUnansweredWithinTheGraceIsDropped) {
  settings_.shutdownGrace = std::chrono::milliseconds(100);
  auto inFlight = StartWithARequestInFlight();
  server_->Shutdown();
  EXPECT_EQ(inFlight.get().error(), kDroppedAtShutdown);
}

// A request made without a connection waits for one: without any, it times
// out; it goes out on the next connection, after the login.
TEST_F(RequestTest, ARequestMadeWithoutAConnectionGoesOutAfterTheNextLogin) {
  settings_.requestTimeout = std::chrono::milliseconds(100);
  wrapper_.SetLine(nullptr);
  Start();
  EXPECT_EQ(Ask().error(), "request timed out");
  EXPECT_TRUE(pool_.Requests().empty());
  Finish();
  Log();

  settings_.requestTimeout = std::chrono::seconds(60);
  Start();
  Answer([](std::uint32_t id) { return test_pool::ReplyFrame(id, true, {3}); });
  auto reply = std::async(std::launch::async, [this] { return Ask(); });
  ASSERT_TRUE(Pool::WaitUntil([&] { return server_->HeldRequests() == 1; }));
  wrapper_.SetLine(MakeLine("line-a", pool_.Url()));
  const auto answered = reply.get();
  ASSERT_TRUE(answered.has_value()) << answered.error();
  EXPECT_EQ(Of(*answered), Bytes{3});
  ASSERT_EQ(pool_.Requests().size(), 1u);
  const Bytes login = test_support::Scrambled(pool_.RawFrames().front());
  EXPECT_TRUE(std::string(login.begin(), login.end()).starts_with(R"({"method":"login",)"));
  EXPECT_EQ(server_->HeldRequests(), 0u);
}

// The read loop waits in the delivery of a job, so the connection closed
// under it stays the connection: the request's write fails on it. The
// request is held and goes out once, after the next connection's login.
TEST_F(RequestTest, ARequestWhoseWriteFailedGoesOutAfterTheNextLogin) {
  Start();
  ASSERT_TRUE(Connected());
  Answer([](std::uint32_t id) { return test_pool::ReplyFrame(id, true, {4}); });
  wrapper_.jobGate.Shut();
  pool_.SendJob(JobFrame(1));
  ASSERT_TRUE(wrapper_.jobGate.AwaitHeld(1));
  server_->Close();
  auto reply = std::async(std::launch::async, [this] { return Ask(); });
  ASSERT_TRUE(Logged({"level=error msg=\"send message fail\""}));
  EXPECT_EQ(server_->HeldRequests(), 1u);
  wrapper_.jobGate.Open();
  const auto answered = reply.get();
  ASSERT_TRUE(answered.has_value()) << answered.error();
  EXPECT_EQ(Of(*answered), Bytes{4});
  EXPECT_EQ(pool_.Requests().size(), 1u);
  const auto raw = pool_.RawFrames();
  ASSERT_EQ(raw.size(), 3u);  // the two logins, then the request
  const Bytes second = test_support::Scrambled(raw[1]);
  EXPECT_TRUE(std::string(second.begin(), second.end()).starts_with(R"({"method":"login",)"));
}

// The connection is closed between its dial and its login, so the login is
// not written: its write fails, or, when the read loop has seen the close
// first, it goes with its connection. Either way the connection is not
// logged in, and the request made meanwhile stays held for the next
// connection's login.
TEST_F(RequestTest, ALoginWhoseWriteFailedLeavesTheRequestsHeld) {
  Answer([](std::uint32_t id) { return test_pool::ReplyFrame(id, true, {5}); });
  wrapper_.connectGate.Shut();
  Start();
  ASSERT_TRUE(wrapper_.connectGate.AwaitHeld(1));
  server_->Close();
  auto reply = std::async(std::launch::async, [this] { return Ask(); });
  ASSERT_TRUE(Pool::WaitUntil([&] { return server_->HeldRequests() == 1; }));
  wrapper_.connectGate.Open();
  const auto answered = reply.get();
  ASSERT_TRUE(answered.has_value()) << answered.error();
  EXPECT_EQ(Of(*answered), Bytes{5});
  EXPECT_EQ(pool_.Requests().size(), 1u);
  EXPECT_EQ(pool_.Accepted(), 2u);
  EXPECT_EQ(pool_.Texts().size(), 1u);  // the second connection's login
}

// A login that cannot be encoded (a number that is none) is said once and
// never counts: no request goes out on that connection.
TEST_F(RequestTest, ALoginThatCannotBeEncodedSendsNoRequest) {
  settings_.requestTimeout = std::chrono::milliseconds(300);
  wrapper_.SetProxyInfo(utils::Map{{"x-account", "acc-1"}, {"ratio", std::nan("")}});
  Start();
  ASSERT_TRUE(Logged({"level=error msg=\"login encode fail\"", "name=line-a"}));
  EXPECT_EQ(Ask().error(), "request timed out");
  Finish();
  EXPECT_EQ(pool_.Accepted(), 1u);
  EXPECT_TRUE(pool_.Requests().empty());
  EXPECT_TRUE(pool_.Texts().empty());
}

// A pool that takes requests and answers none is left once three in a row
// have timed out on one connection, with a line saying so, and dialled
// again; a reply between them starts the count again.
TEST_F(RequestTest, ThreeRequestsInARowLeftUnansweredCloseTheConnection) {
  settings_.requestTimeout = std::chrono::milliseconds(250);
  Start();
  ASSERT_TRUE(Connected());
  const auto none = [](std::uint32_t) -> std::optional<Bytes> { return std::nullopt; };
  Answer(none);
  EXPECT_EQ(Ask().error(), "request timed out");
  EXPECT_EQ(Ask().error(), "request timed out");
  Answer([](std::uint32_t id) { return test_pool::ReplyFrame(id, true, {}); });
  ASSERT_TRUE(Ask().has_value());
  Answer(none);
  EXPECT_EQ(Ask().error(), "request timed out");
  EXPECT_EQ(Ask().error(), "request timed out");
  EXPECT_EQ(pool_.Accepted(), 1u);
  EXPECT_EQ(Ask().error(), "request timed out");
  ASSERT_TRUE(Connected(2));
  const std::string log = Log();
  EXPECT_TRUE(test_support::HasLine(
      log, {"level=error msg=\"no reply from pool, close connection\"", "name=line-a", "unanswered=3"}))
      << log;
  EXPECT_EQ(test_support::Occurrences(log, "no reply from pool"), 1u) << log;
}

// The pool may have taken a request written whole before the connection
// dropped, and would refuse it the second time: it is left to time out.
TEST_F(RequestTest, ARequestWrittenBeforeTheConnectionDroppedIsNotSentAgain) {
  auto inFlight = StartWithARequestInFlight();
  pool_.CloseSessions();
  ASSERT_TRUE(Connected(2));
  EXPECT_EQ(inFlight.get().error(), "request timed out");
  EXPECT_EQ(pool_.Requests().size(), 1u);
}

// "wss" lines against a pool with the test PKI.
class SecureLineTest : public WebsocketServerTest {
 protected:
  bool Dials(const test_pool::Identity& identity, const std::string& wsType, const std::string& scheme) {
    Pool pool(PoolFor(true, std::nullopt, identity));
    const auto port = pool.Listen();
    wrapper_.SetLine(MakeLine("secure", scheme + "://127.0.0.1:" + std::to_string(port), wsType));
    Start();
    const std::size_t before = wrapper_.Outcomes().size();
    const bool done = Pool::WaitUntil([&] { return wrapper_.Outcomes().size() > before; });
    const bool connected =
        done && wrapper_.Outcomes()[before] && Pool::WaitUntil([&] { return pool.Texts().size() == 1; });
    Finish();
    Log();
    return connected;
  }
};

TEST_F(SecureLineTest, PoolIdentityConnectsAndAWsAddressBecomesWss) {
  EXPECT_TRUE(Dials(test_support::TestPki().server, "wss", "wss"));
  EXPECT_TRUE(Dials(test_support::TestPki().server, "wss", "ws"));
}

TEST_F(SecureLineTest, PoolCertificateSignedWithSha1IsAccepted) {
  EXPECT_TRUE(Dials(test_support::TestPki().sha1Server, "wss", "wss"));
}

TEST_F(SecureLineTest, RogueAuthorityOrWrongNameFailsTheDial) {
  EXPECT_FALSE(Dials(test_support::TestPki().rogueServer, "wss", "wss"));
  EXPECT_FALSE(Dials(test_support::TestPki().wrongName, "wss", "wss"));
}

TEST_F(SecureLineTest, OtherLinesTrustTheSystemRootsOnly) {
  EXPECT_FALSE(Dials(test_support::TestPki().server, "default", "wss"));
}

}  // namespace
}  // namespace client::miner::server::websocket
