/*
 * Tests the Summary record: its JSON from the setters and a clock the fixture controls, its HTTP
 * answer through Start, its answering while many connections sit idle, the process-wide record
 * from Global, and the error logged when its port is taken. In the fixture, record_ reads its time
 * from now_, so moving now_ sets the uptime exactly.
 */
#include "summary/summary.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/resource.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "client/summary/raw_client.h"
#include "logging/logging.h"

namespace client::summary {
namespace {

class SummaryTest : public ::testing::Test {
 protected:
  // Declared before record_, so it is set when record_ is built; adding 42 later makes uptime read
  // 42.
  std::int64_t now_ = 1'755'000'000;
  Summary record_{[this] { return now_; }};
};

TEST_F(SummaryTest, BeforeTheFirstReportSpeedIsNull) {
  now_ += 42;
  // Before SetHashSpeed, speed is null while the other strings are empty and the counts zero; keys
  // come out in alphabetical order.
  EXPECT_EQ(record_.Json("rig-1"),
            R"({"acceped":0,"algo":"","hash_units":"","miner_name":"rig-1","rejected":0,"speed":null,)"
            R"("total_speed":"","uptime":42,"version":""})");
}

TEST_F(SummaryTest, ShowsWhatTheOtherPartsSet) {
  record_.SetAlgo("Snark");
  record_.SetHashUnits("h");
  record_.SetHashSpeed(std::vector<std::string>{"12"});
  record_.SetTotalSpeed("12");
  record_.SetVersion("v1.0.3.1");
  record_.IncrementAcceped();
  record_.IncrementAcceped();
  record_.IncrementRejected();
  // The quotes in the name come out escaped, and speed becomes an array of strings.
  EXPECT_EQ(record_.Json("rig \"2\""),
            R"({"acceped":2,"algo":"Snark","hash_units":"h","miner_name":"rig \"2\"","rejected":1,)"
            R"("speed":["12"],"total_speed":"12","uptime":0,"version":"v1.0.3.1"})");
}

TEST_F(SummaryTest, ServesSummaryOnlyOverHttp) {
  std::string minerName = "rig-1";
  // minerName is captured by reference, so renaming it later changes the next answer.
  const auto port = record_.Start("127.0.0.1", 0, [&] { return minerName; });
  ASSERT_TRUE(port.has_value());
  httplib::Client client("127.0.0.1", *port);

  auto got = client.Get("/summary?x=1");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(got->body, record_.Json("rig-1"));

  minerName = "renamed";
  // The POST body is ignored and the answer is still 200.
  auto posted = client.Post("/summary", "ignored", "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
  EXPECT_NE(posted->body.find(R"("miner_name":"renamed")"), std::string::npos);

  // Only the exact path /summary answers: a trailing slash, the root or a longer name get 404.
  for (const char* path : {"/summary/", "/", "/debug/pprof/", "/summaryx"}) {
    auto other = client.Get(path);
    ASSERT_TRUE(other) << path;
    EXPECT_EQ(other->status, 404) << path;
    EXPECT_EQ(other->body, "404 page not found\n") << path;
  }
}

TEST_F(SummaryTest, KeepsAnsweringWhileIdleAndSlowClientsHoldConnections) {
  // Room for a thousand client sockets beside the server's own.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  // The server runs in this process, so each connection costs two descriptors, about 2016 for the
  // 1008 here: raise the soft limit to 4096, or the hard limit if lower.
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
  ::setrlimit(RLIMIT_NOFILE, &files);

  const auto port = record_.Start("127.0.0.1", 0, [] { return std::string("rig-1"); });
  ASSERT_TRUE(port.has_value());
  std::vector<std::unique_ptr<test_support::RawClient>> held;
  // A thousand connections that send nothing and eight stuck in an unfinished header; a fresh
  // client with a 5 s read limit must still get the summary.
  for (int i = 0; i < 1000; ++i) held.push_back(std::make_unique<test_support::RawClient>(*port));
  for (int i = 0; i < 8; ++i) {
    held.push_back(std::make_unique<test_support::RawClient>(*port));
    held.back()->Send("POST /summary HTTP/1.1\r\nHost: a\r\nX-Slow: ");
  }
  httplib::Client fresh("127.0.0.1", *port);
  fresh.set_read_timeout(5, 0);
  auto got = fresh.Get("/summary");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, record_.Json("rig-1"));
}

TEST(GlobalSummary, UptimeCountsFromProgramStart) {
  // No other test of this program touches the process-wide record.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const auto answer = nlohmann::json::parse(Global().Json("rig"));
  EXPECT_GE(answer["uptime"].get<std::int64_t>(), 1);
}

TEST_F(SummaryTest, PortInUseIsLoggedAndMiningGoesOn) {
  const auto first = record_.Start("127.0.0.1", 0, {});
  ASSERT_TRUE(first.has_value());
  Summary second;
  // Sets up logging so the error line reaches standard output, where CaptureStdout sees it.
  logging::Init("", "miner.log", "info", 0, false);
  testing::internal::CaptureStdout();
  // The second record asks for the first one's port, so Start returns no value and logs the error
  // instead.
  EXPECT_FALSE(second.Start("127.0.0.1", *first, {}).has_value());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("level=error msg=\"start summary server fail\" error=\"listen tcp 127.0.0.1:"), std::string::npos)
      << out;
}

}  // namespace
}  // namespace client::summary
