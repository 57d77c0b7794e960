/*
 * Tests `Manager`, which fetches a sealed line list from operator hosts, a configured address or a
 * relay, checks the reply's session header, and keeps a current line. The fixture builds each
 * `Manager` from a shared config, a test `OperatorProfile`, a clock read from `now_` in seconds,
 * and a tick length. It then drives the manager by calling `Update` directly, capturing stdout to
 * check the log. `ListService` instances stand in for list hosts and record every request, so the
 * tests can count fetches and see where each one went.
 */
#include "miner/server/line/manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "client/log_lines.h"
#include "client/miner/server/line/list_service.h"
#include "client/miner/server/line/raw_capture_server.h"
#include "client/log_lines.h"
#include "client/silent_peer.h"
#include "client/stdout_file.h"
#include "language/texts.h"
#include "logging/logging.h"
#include "miner/server/line/harvest.h"
#include "miner/server/line/line_list.h"

namespace client::miner::server::line {
namespace {

using test_support::ListService;
using test_support::RawCaptureServer;
using test_support::SealLineList;

// The starting clock value equals the `serverTime` written by `ListText`, so sessions computed for
// that time match.
constexpr std::int64_t kStart = 1'700'000'000;

// The key and the session template decide both how `SealLineList` seals a body and which session
// value the manager will accept.
OperatorProfile TestProfile(std::vector<std::string> hosts) {
  return {.lineHosts = std::move(hosts),
          .listKey = "0123456789abcdef0123456789abcdef",
          .sessionCheck = "{url}#{serverTime}#test-text"};
}

// A list of lines named after their URLs' hosts, with the given extra members.
std::string ListText(const std::vector<std::string>& names, const std::string& extra = "") {
  std::string lines;
  for (const auto& name : names) {
    if (!lines.empty()) lines += ",";
    // Each line's URL host repeats its name, so the first line's URL can be rebuilt from the list
    // text when computing its session.
    lines += R"({"name":")" + name + R"(","type":"ws","chain":"nock","url":"wss://)" + name + R"(.example.invalid"})";
  }
  return R"({"lines":[)" + lines + R"(],"serverTime":1700000000)" + extra + "}";
}

class LineManagerTest : public ::testing::Test {
 protected:
  LineManagerTest() {
    Configure([](config::MiningConfig& c) {
      c.ApiKey = "key-1";
      c.Line = "cn";
    });
  }

  // The default tick of 2000 ms is the unit of the backoff tests: waits of 1 to 30 ticks come to 2
  // s to 60 s.
  std::shared_ptr<Manager> Make(std::vector<std::string> hosts, std::string url = "",
                                std::int64_t tickMs = 2000) {
    profile_ = TestProfile(std::move(hosts));
    ManagerOptions options;
    options.config = config_;
    options.url = std::move(url);
    options.linePath = "nock";
    options.profile = profile_;
    // The manager reads time only through this clock, so the tests move time forward by changing
    // `now_` instead of sleeping.
    options.clock = [this] { return now_.load(); };
    options.tickMs = tickMs;
    options.failureLogWindow = failureLogWindow_;
    return std::make_shared<Manager>(std::move(options));
  }

  // Serves a list proven by its own session value.
  void Serve(ListService& service, const std::string& text) {
    const auto list = nlohmann::json::parse(text);
    // The session is derived from the first line's URL. A list with no lines uses "" there, so its
    // reply still carries a matching session.
    const std::string url = list["lines"].empty() ? "" : list["lines"][0]["url"].get<std::string>();
    service.Reply(SealLineList(text, profile_), SessionValue(profile_.sessionCheck, url, 1700000000));
  }

  // A manager on the fixture's service whose first tick accepted `text`.
  std::shared_ptr<Manager> Accepting(const std::string& text) {
    EXPECT_TRUE(service_.started());
    auto manager = Make({service_.Base()});
    Serve(service_, text);
    // A single tick both fetches and accepts the list, so the service has seen exactly one request
    // when this returns.
    Tick(*manager);
    EXPECT_NE(manager->CurLine(), nullptr);
    return manager;
  }

  std::string Tick(Manager& manager) {
    // The log goes to stdout, so capturing it around `Update` lets tests match log lines or check
    // that nothing was logged.
    testing::internal::CaptureStdout();
    manager.Update();
    return testing::internal::GetCapturedStdout();
  }

  // Ticks until the count of requests grows: after a failed fetch the
  // manager asks again within the longest wait of 30 ticks.
  void TickUntilFetched(Manager& manager, const std::function<std::size_t()>& requests) {
    const std::size_t before = requests();
    // The 30-tick cap equals the longest backoff wait, so one fetch always falls inside the loop
    // unless fetching has stopped.
    for (int tick = 0; tick < 30 && requests() == before; ++tick) Tick(manager);
  }

  void Configure(const std::function<void(config::MiningConfig&)>& change) { config_->Update(change); }

  std::shared_ptr<config::SharedConfig> config_ = std::make_shared<config::SharedConfig>();
  OperatorProfile profile_;
  std::atomic<std::int64_t> now_{kStart};
  // One minute keeps repeated failures within the window. The refused-port test shortens it to two
  // seconds to see the window end.
  std::chrono::steady_clock::duration failureLogWindow_ = std::chrono::minutes(1);
  ListService service_;
};

TEST_F(LineManagerTest, AcceptsAProvenListAndSendsTheExactRequest) {
  profile_ = TestProfile({});
  const std::string text = ListText({"l1", "l2"}, R"(,"line_types":[{"cn":"线路-测试","en":"Test line"}])");
  const std::string body = SealLineList(text, profile_);
  // The session value computed outside the client: MD5 of
  // "wss://l1.example.invalid#1700000000#test-text", first 20 digits.
  RawCaptureServer service("HTTP/1.1 200 OK\r\nsession: e55223fa9f3f6aa9731b\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  ASSERT_NE(service.port(), 0);
  auto manager = Make({service.Base()});

  // The first tick must fetch, check the session against the first line's URL and the server time,
  // and switch to that line.
  const std::string log = Tick(*manager);

  const auto line = manager->CurLine();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetName(), "l1");
  EXPECT_NE(log.find("switch line"), std::string::npos) << log;
  const std::string& request = service.request();
  EXPECT_TRUE(request.starts_with("POST /proxy/wslines/nock HTTP/1.1\r\n")) << request;
  for (const char* header :
       {"\r\nContent-Type: application/json; charset=utf-8\r\n",
        "\r\nUser-Agent: Tarvo--Miner v1.0.3 (Build 2025-08-14 16:45:21 GMT)\r\n", "\r\nX-Account: key-1\r\n",
        "\r\nX-Version: v1.0.3.1\r\n", "\r\nX-Pool:\r\n", "\r\nX-Line: cn\r\n"}) {
    EXPECT_NE(request.find(header), std::string::npos) << header << request;
  }
  // The body carries the account and line code from the config, and "tls" is true.
  EXPECT_TRUE(request.ends_with("\r\n\r\n{\"account\":\"key-1\",\"line\":\"cn\",\"tls\":true}")) << request;
  // The list's `line_types` entries are loaded into the shared texts, so the Chinese label now has
  // its English form.
  EXPECT_EQ(language::Texts().Text("线路-测试", "en"), "Test line");
  EXPECT_EQ(language::Texts().Text("线路-测试", "cn"), "线路-测试");
}

TEST_F(LineManagerTest, RefusesUnprovenRepliesWithTheirReasonAndMovesToTheNextHost) {
  const std::string text = ListText({"l1"});
  const std::string good = "e55223fa9f3f6aa9731b";
  std::string upper = good;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto profile = TestProfile({});
  const std::string deep = R"({"lines":[{"url":"wss://l1.example.invalid","x":)" + std::string(40, '[') +
                           std::string(40, ']') + R"(}],"serverTime":1700000000})";
  struct Case {
    const char* what;
    std::string body;
    std::optional<std::string> session;
    const char* reason;
  };
  // Any session other than the exact 20 lowercase hex digits fails, and a missing header gets its
  // own reason. A trailing line feed makes the body fail the Base64 check. Eight plain bytes
  // decode but do not decipher. The "not JSON" case sends the session made from an empty URL and
  // time 0.
  const Case cases[] = {
      {"wrong session", SealLineList(text, profile), "00000000000000000000", "session does not match"},
      {"21-character session", SealLineList(text, profile), good + "0", "session does not match"},
      {"upper-case session", SealLineList(text, profile), upper, "session does not match"},
      {"no session", SealLineList(text, profile), std::nullopt, "no session header"},
      {"body not Base64", "not base64!", good, "list is not Base64"},
      {"body with a line feed", SealLineList(text, profile) + "\n", good, "list is not Base64"},
      {"length word out of the block", utils::Base64Encode(std::string_view("abcdefgh")), good,
       "list does not decipher"},
      {"list not JSON", SealLineList("hello", profile), SessionValue(profile.sessionCheck, "", 0),
       "list is not a JSON object"},
      {"list nested too deep", SealLineList(deep, profile), good, "list is not a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ListService a, b;
    ASSERT_TRUE(a.started() && b.started());
    a.Reply(c.body, c.session);
    b.Reply(c.body, c.session);
    // With two hosts, each tick's one fetch can be traced to a host, showing that a refusal moves
    // on to the next one.
    auto manager = Make({a.Base(), b.Base()});
    const std::string log = Tick(*manager);
    EXPECT_NE(log.find("update line fail, try the next one"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("error=\"") + c.reason + "\""), std::string::npos) << log;
    EXPECT_EQ(manager->CurLine(), nullptr);
    EXPECT_EQ(a.Count() + b.Count(), 1u);
    // The same reason within the failure window is not logged again, so the second failed tick
    // prints nothing.
    EXPECT_EQ(Tick(*manager), "");  // the same reason again within the window
    EXPECT_EQ(a.Count(), 1u);       // the second tick went to the other host
    EXPECT_EQ(b.Count(), 1u);
    EXPECT_EQ(manager->CurLine(), nullptr);
  }
}

// Of the failures within a window the first is logged at once and the last
// when the window ends, with the count of those between; the ticks go on
// meanwhile.
TEST_F(LineManagerTest, ARefusedPortLogsAWarningOncePerWindowWithTheCountLeftOut) {
  std::string closed;
  {
    ListService gone;
    ASSERT_TRUE(gone.started());
    // Once the service is destroyed its port refuses connections, which yields a connection error
    // rather than a refused reply.
    closed = gone.Base();
  }
  // Logging reads the program's debug information when it starts: done
  // here, so that it does not eat into the window.
  logging::Init("", "miner.log", "info", 0, false);
  failureLogWindow_ = std::chrono::seconds(2);
  auto manager = Make({closed});
  test_support::StdoutFile out;
  const auto windowStart = std::chrono::steady_clock::now();
  // Three fetches: the retry waits one tick, then two.
  for (int tick = 0; tick < 4; ++tick) manager->Update();
  const std::string warning = "update line fail, try the next one";
  const std::string reason = "error=\"POST \\\"" + closed + "/proxy/wslines/nock\\\": ";
  std::string log = out.Text();
  EXPECT_EQ(test_support::Occurrences(log, warning), 1u) << log;
  EXPECT_TRUE(test_support::HasLine(log, {warning, reason})) << log;
  // The last failure is logged when the window ends, with suppressed=1 counting the one failure
  // between the first and the last. The timing check confirms it came no earlier than the window.
  ASSERT_TRUE(out.WaitUntil([&](const std::string& text) { return test_support::HasLine(text, {warning, " suppressed=1"}); }));
  EXPECT_GE(std::chrono::steady_clock::now() - windowStart, failureLogWindow_);
  log = out.Text();
  EXPECT_EQ(test_support::Occurrences(log, warning), 2u) << log;
  EXPECT_TRUE(test_support::HasLine(log, {warning, reason, " suppressed=1"})) << log;
  EXPECT_EQ(manager->CurLine(), nullptr);
}

// A garbage reply with no session fails every fetch, so the ticks at which requests arrive show
// the backoff schedule.
TEST_F(LineManagerTest, FailedFetchesBackOffFromOneTickDoublingToThirtyAndASuccessEndsTheWait) {
  ASSERT_TRUE(service_.started());
  service_.Reply("garbage", std::nullopt);
  auto manager = Make({service_.Base()});
  std::vector<int> fetchedAt;
  for (int tick = 1; tick <= 100; ++tick) {
    const std::size_t before = service_.Count();
    Tick(*manager);
    if (service_.Count() > before) fetchedAt.push_back(tick);
  }
  // Waits of 1, 2, 4, 8, 16 and then 30 ticks: 2 s doubling to 60 s.
  EXPECT_EQ(fetchedAt, (std::vector<int>{1, 2, 4, 8, 16, 32, 62, 92}));

  Serve(service_, ListText({"l1"}));
  TickUntilFetched(*manager, [&] { return service_.Count(); });
  ASSERT_NE(manager->CurLine(), nullptr);
  service_.Reply("garbage", std::nullopt);
  // Moving the clock 600 s makes the accepted list due again, so the next fetch happens, fails,
  // and starts a fresh backoff.
  now_ += 600;
  Tick(*manager);
  const std::size_t afterFailure = service_.Count();
  Tick(*manager);
  // The wait after this failure is one tick, not the 30 reached earlier, because the success reset
  // the backoff.
  EXPECT_EQ(service_.Count(), afterFailure + 1);  // one tick after the first failure again
}

TEST_F(LineManagerTest, ABareHostIsReachedOnlyByHttps) {
  ListService service;
  ASSERT_TRUE(service.started());
  auto manager = Make({service.Base().substr(std::string_view("http://").size())});
  Serve(service, ListText({"l1"}));
  const std::string log = Tick(*manager);
  EXPECT_NE(log.find("update line fail, try the next one"), std::string::npos) << log;
  EXPECT_EQ(service.Count(), 0u);  // the plain-HTTP service never saw a request
}

TEST(OperatorProfileTest, BuiltInHostsUseHttpsAndTheKeyIsWhole) {
  const OperatorProfile& profile = BuiltInProfile();
  EXPECT_FALSE(profile.lineHosts.empty());
  for (const auto& host : profile.lineHosts) {
    // A built-in host either names https or has no scheme at all, which the previous test shows is
    // reached over https too.
    EXPECT_TRUE(host.starts_with("https://") || !host.contains("://")) << host;
  }
  EXPECT_EQ(profile.listKey.size(), 32u);
}

TEST_F(LineManagerTest, RotatesThroughTheShuffledHostsCyclically) {
  ListService services[3];
  std::vector<std::string> hosts;
  for (auto& service : services) {
    ASSERT_TRUE(service.started());
    service.Reply("garbage", std::nullopt);
    hosts.push_back(service.Base());
  }
  auto manager = Make(hosts);
  std::vector<int> visited;
  std::size_t counts[3] = {};
  for (int fetch = 0; fetch < 7; ++fetch) {
    // All three hosts fail, so each fetch moves to the next host, and each round records which
    // single host's count grew.
    TickUntilFetched(*manager, [&] { return services[0].Count() + services[1].Count() + services[2].Count(); });
    for (int i = 0; i < 3; ++i) {
      if (services[i].Count() > counts[i]) visited.push_back(i);
      counts[i] = services[i].Count();
    }
  }
  ASSERT_EQ(visited.size(), 7u);
  EXPECT_NE(visited[0], visited[1]);
  EXPECT_NE(visited[1], visited[2]);
  EXPECT_NE(visited[0], visited[2]);
  // The first three fetches visit distinct hosts in a shuffled order, and the order then repeats
  // with period three.
  for (int i = 3; i < 7; ++i) EXPECT_EQ(visited[i], visited[i % 3]) << i;
}

TEST_F(LineManagerTest, FetchesAgainAfterTheListIntervalOfAtLeastTenMinutes) {
  const std::pair<std::string, std::int64_t> cases[] = {
      {R"(,"interval":30)", 600}, {R"(,"interval":900)", 900}, {"", 600}, {R"(,"interval":"1200")", 1200}};
  for (const auto& [extra, due] : cases) {
    SCOPED_TRACE(extra);
    ListService service;
    ASSERT_TRUE(service.started());
    now_ = kStart;
    auto manager = Make({service.Base()});
    Serve(service, ListText({"l1"}, extra));
    Tick(*manager);
    ASSERT_NE(manager->CurLine(), nullptr);
    // One second before the list is due no fetch happens, and at the due time exactly one does.
    now_ = kStart + due - 1;
    Tick(*manager);
    EXPECT_EQ(service.Count(), 1u);
    now_ = kStart + due;
    Tick(*manager);
    EXPECT_EQ(service.Count(), 2u);
  }
}

TEST_F(LineManagerTest, AnUnchangedListKeepsTheCurrentLineObject) {
  auto manager = Accepting(ListText({"l1", "l2"}));
  const auto first = manager->CurLine();
  now_ += 600;
  const std::string log = Tick(*manager);
  EXPECT_EQ(service_.Count(), 2u);
  EXPECT_EQ(manager->CurLine(), first);
  // When the fetched list equals the held one, the current line object is kept and nothing is
  // logged.
  EXPECT_EQ(log, "");
}

TEST_F(LineManagerTest, SwitchWalksTheListCyclicallyAndAChangedListMovesOn) {
  auto manager = Accepting(ListText({"l1", "l2", "l3"}));
  std::vector<std::string> names{manager->CurLine()->GetName()};
  for (int i = 0; i < 3; ++i) {
    testing::internal::CaptureStdout();
    // Output is captured only to keep the switch messages out of the test's output.
    manager->Switch();
    testing::internal::GetCapturedStdout();
    names.push_back(manager->CurLine()->GetName());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"l1", "l2", "l3", "l1"}));
  // Adding an interval makes this list differ from the held one, so accepting it moves the current
  // line from l1 to the next line, l2.
  Serve(service_, ListText({"l1", "l2", "l3"}, R"(,"interval":700)"));
  now_ += 600;
  Tick(*manager);
  EXPECT_EQ(manager->CurLine()->GetName(), "l2");
}

TEST_F(LineManagerTest, AOneLineListNeverChangesItsLine) {
  auto manager = Accepting(ListText({"l1"}));
  const auto first = manager->CurLine();
  // With a single line, `Switch` returns the same line object each time.
  manager->Switch();
  manager->Switch();
  EXPECT_EQ(manager->CurLine(), first);
}

TEST_F(LineManagerTest, AListWithoutLinesLogsAndKeepsTheCurrentLine) {
  auto manager = Accepting(ListText({"l1"}));
  const auto first = manager->CurLine();
  Serve(service_, ListText({}));
  now_ += 600;
  const std::string log = Tick(*manager);
  // A list with no lines is logged as a failed switch, and the line already held stays current.
  EXPECT_NE(log.find("switch line fail, line empty"), std::string::npos) << log;
  EXPECT_EQ(manager->CurLine(), first);
}

TEST_F(LineManagerTest, ALineWhoseAddressDoesNotReadIsSkippedWithAWarning) {
  ASSERT_TRUE(service_.started());
  auto manager = Make({service_.Base()});
  // Port 89376 is out of range, so this line cannot be used. Its URL also carries a password,
  // which the log must not show.
  const std::string far = R"({"name":"far","url":"ws://u:secret@127.0.0.1:89376"})";
  const auto skipped = [](const std::string& log) {
    return test_support::HasLine(log, {"level=warning", "msg=\"skip line\"", "name=far",
                                       "url=\"ws://u@127.0.0.1:89376\"", "error=\"port out of range 1-65535\""});
  };
  Serve(service_, R"({"lines":[)" + far + R"(],"serverTime":1700000000})");
  std::string log = Tick(*manager);
  EXPECT_TRUE(skipped(log)) << log;
  EXPECT_EQ(manager->CurLine(), nullptr);

  const std::string near = R"({"name":"near","url":"ws://127.0.0.1:23840"})";
  Serve(service_, R"({"lines":[)" + near + "," + far + R"(],"serverTime":1700000000})");
  now_ += 600;
  log = Tick(*manager);
  EXPECT_TRUE(skipped(log)) << log;
  const auto line = manager->CurLine();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetName(), "near");
  testing::internal::CaptureStdout();
  // `Switch` tries "far", logs the skip, and wraps around to the same "near" object.
  manager->Switch();  // passes "far" over again and comes back to "near"
  log = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(skipped(log)) << log;
  EXPECT_EQ(manager->CurLine(), line);
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

TEST_F(LineManagerTest, AChangedLineCodeForcesAFetchWithTheNewCode) {
  auto manager = Accepting(ListText({"l1"}));
  Tick(*manager);
  EXPECT_EQ(service_.Count(), 1u);
  // Changing the line code forces a fetch on the very next tick, long before the list is due.
  Configure([&](config::MiningConfig& c) { c.Line = "jp"; });
  Tick(*manager);
  const auto seen = service_.Seen();
  ASSERT_EQ(seen.size(), 2u);
  // The new code is sent both in the X-Line header and in the JSON body.
  EXPECT_EQ(seen[1].Header("X-Line"), "jp");
  EXPECT_EQ(seen[1].body, R"({"account":"key-1","line":"jp","tls":true})");
}

TEST_F(LineManagerTest, AnIllFormedApiKeyIsSentWithAReplacementCharacter) {
  Configure([&](config::MiningConfig& c) { c.ApiKey = "key-\xff"; });
  auto manager = Accepting(ListText({"l1"}));
  const auto seen = service_.Seen();
  ASSERT_EQ(seen.size(), 1u);
  // The byte 0xff is not valid UTF-8, so the account is sent with U+FFFD (EF BF BD) in its place.
  EXPECT_EQ(seen[0].body, "{\"account\":\"key-\xef\xbf\xbd\",\"line\":\"cn\",\"tls\":true}");
}

TEST_F(LineManagerTest, TheConfiguredListAddressIsUsedAndKeptAfterFailures) {
  ListService service, builtIn;
  ASSERT_TRUE(service.started() && builtIn.started());
  // A configured list address takes the place of the profile's hosts, and its path is used as
  // given.
  auto manager = Make({builtIn.Base()}, service.Base() + "/lines/custom");
  service.Reply("garbage", std::nullopt);
  Tick(*manager);
  Tick(*manager);
  Serve(service, ListText({"l1"}));
  TickUntilFetched(*manager, [&] { return service.Count(); });
  EXPECT_EQ(builtIn.Count(), 0u);
  const auto seen = service.Seen();
  // Two failures and one success all went to the configured path, and the built-in host was never
  // asked.
  ASSERT_EQ(seen.size(), 3u);
  for (const auto& request : seen) EXPECT_EQ(request.path, "/lines/custom");
  ASSERT_NE(manager->CurLine(), nullptr);
}

TEST_F(LineManagerTest, SetUrlReplacesTheAddressAndAnEmptyOneStopsFetching) {
  ListService service, other;
  ASSERT_TRUE(service.started() && other.started());
  auto manager = Make({service.Base()});
  other.Reply("garbage", std::nullopt);
  // `SetUrl` takes effect on the next tick, which fetches from the new address and path.
  manager->SetUrl(other.Base() + "/elsewhere");
  Tick(*manager);
  ASSERT_EQ(other.Count(), 1u);
  EXPECT_EQ(other.Seen()[0].path, "/elsewhere");
  // The first host has no reply set, so this fetch fails too.
  Tick(*manager);  // the failure put the rotation's host back
  EXPECT_EQ(service.Count(), 1u);
  manager->SetUrl("");
  Tick(*manager);
  // After setting an empty address, the next tick makes no request to either service.
  EXPECT_EQ(service.Count() + other.Count(), 2u);
}

TEST_F(LineManagerTest, RelayModeTakesListHarvestAndWebSocketFromTheRelay) {
  ListService relay;
  ASSERT_TRUE(relay.started());
  // Setting a relay in the config makes the manager fetch the harvest and the list from the relay
  // rather than from the profile's host.
  Configure([&](config::MiningConfig& c) { c.Url.proxy = relay.Base(); });
  auto manager = Make({"https://lines1.example.invalid"});
  Serve(relay, ListText({"l1", "l2"}));
  relay.ReplyHarvest(R"({"code":200,"data":[{"chain":"relay-test-a","enable":true},{"chain":"relay-test-b"}]})");

  Tick(*manager);

  const auto seen = relay.Seen();
  // The harvest is fetched first at "/harvest", then the list at "/wslines".
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/harvest");
  EXPECT_EQ(seen[1].path, "/wslines");
  const auto harvest = Harvest();
  EXPECT_EQ(harvest.at("relay-test-a"), true);
  // An entry without "enable" reads as false.
  EXPECT_EQ(harvest.at("relay-test-b"), false);
  const auto line = manager->CurLine();
  ASSERT_NE(line, nullptr);
  // The relay's "http" prefix becomes "ws" and "/ws" is appended, as `Line` does for relay URLs.
  EXPECT_EQ(line->GetWsUrl(), "ws" + relay.Base().substr(4) + "/ws");
  EXPECT_EQ(line->GetWsType(), "default");
  manager->Switch();
  // In relay mode `Switch` keeps the first line.
  EXPECT_EQ(manager->CurLine(), line);  // the first line stays

  // The harvest at most once a minute; the list when due.
  now_ += 59;
  // At 59 s after the first harvest, neither the harvest nor the list is due, so no request is
  // made.
  Tick(*manager);
  EXPECT_EQ(relay.Count(), 2u);
  relay.ReplyHarvest(R"({"code":500,"data":[{"chain":"relay-test-c","enable":true}]})");
  now_ += 1;
  Tick(*manager);
  ASSERT_EQ(relay.Count(), 3u);
  EXPECT_EQ(relay.Seen()[2].path, "/harvest");
  // A harvest reply with code 500 is fetched but not applied, so its chain never appears.
  EXPECT_FALSE(Harvest().contains("relay-test-c"));
}

TEST_F(LineManagerTest, ChangedConnectionSettingsRemakeTheCurrentLine) {
  auto manager = Accepting(ListText({"l1", "l2"}));
  const auto first = manager->CurLine();
  Tick(*manager);
  // With no change in the list or settings, the tick keeps the same line object.
  EXPECT_EQ(manager->CurLine(), first);  // nothing changed: the same line object

  Configure([](config::MiningConfig& c) { c.Url.ws = "ws://fixed.example.invalid"; });
  Tick(*manager);
  const auto fixed = manager->CurLine();
  ASSERT_NE(fixed, first);
  // Changing the fixed WebSocket address rebuilds the current line from the same description with
  // the new settings.
  EXPECT_EQ(fixed->Info(), first->Info());
  EXPECT_EQ(fixed->GetWsUrl(), "ws://fixed.example.invalid");

  ListService relay;
  ASSERT_TRUE(relay.started());
  Serve(relay, ListText({"r1"}));
  Configure([&](config::MiningConfig& c) { c.Url.proxy = relay.Base(); });
  // Setting a relay rebuilds the line with the relay's address and triggers a list fetch from the
  // relay on this same tick.
  Tick(*manager);
  // The relay takes over the line's address and is asked for the list at once.
  EXPECT_EQ(manager->CurLine()->GetWsUrl(), "ws" + relay.Base().substr(4) + "/ws");
  const auto seen = relay.Seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().path, "/wslines");
}

TEST_F(LineManagerTest, ARelayUrlWithoutHttpKeepsTheHostsButFreezesTheLine) {
  // A relay without an http scheme does not replace the fixture service's host: the list still
  // comes from there.
  Configure([&](config::MiningConfig& c) { c.Url.proxy = "relay.example.invalid"; });
  auto manager = Accepting(ListText({"l1", "l2"}));
  ASSERT_EQ(service_.Count(), 1u);
  const auto first = manager->CurLine();
  manager->Switch();
  EXPECT_EQ(manager->CurLine(), first);
  // The line keeps its own URL, and `Switch` does not move from the first line.
  EXPECT_EQ(first->GetWsUrl(), "wss://l1.example.invalid");
}

TEST_F(LineManagerTest, TheTimerFetchesWithoutHelpAndStopsWithTheManager) {
  ListService service;
  ASSERT_TRUE(service.started());
  // A 20 ms tick lets the timer started by `Start` fetch within this test's polling of up to five
  // seconds.
  auto manager = Make({service.Base()}, "", 20);
  Serve(service, ListText({"l1"}));
  manager->Start();
  for (int i = 0; i < 100 && manager->CurLine() == nullptr; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(manager->CurLine(), nullptr);
  // Dropping the last reference destroys the manager, which must stop its timer.
  manager.reset();
  const std::size_t count = service.Count();
  // Ten ticks: a timer still running would have fetched again.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(service.Count(), count);
}

// Stop abandons a fetch that waits on a list service that never answers,
// long before the request's time-out of 30 s, and logs no failure.
TEST_F(LineManagerTest, StopAbandonsTheFetchInProgress) {
  // The peer accepts the connection and never answers, so the fetch stays blocked until something
  // abandons it.
  test_support::SilentPeer peer;
  // A 1 ms tick makes the timer's first fetch start almost at once.
  auto manager = Make({}, peer.Url("http") + "/lines", 1);
  testing::internal::CaptureStdout();
  manager->Start();
  const bool fetching = peer.AwaitConnection();
  // `Stop` runs on another thread so that a hang would show as a timeout here instead of blocking
  // the test.
  auto stopped = std::async(std::launch::async, [&] { manager->Stop(); });
  const bool ended = stopped.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(fetching);
  EXPECT_TRUE(ended);
  // An abandoned fetch is not reported as a failure.
  EXPECT_EQ(log.find("update line fail"), std::string::npos) << log;
  EXPECT_EQ(manager->CurLine(), nullptr);
}

}  // namespace
}  // namespace client::miner::server::line
