#include "miner/server/server.h"

#include <gtest/gtest.h>

#include <iostream>
#include <nlohmann/json.hpp>

#include "client/miner/server/line/list_service.h"
#include "client/miner/server/websocket/pool_fixture.h"
#include "miner/server/line/line_list.h"
#include "summary/summary.h"

namespace client::miner::server {
namespace {

using test_pool::Bytes;
using test_pool::Pool;

std::string ListText(const std::vector<std::pair<std::string, std::string>>& lines) {
  nlohmann::json list = {{"serverTime", 1700000000}, {"lines", nlohmann::json::array()}};
  for (const auto& [name, url] : lines) {
    list["lines"].push_back({{"name", name}, {"type", "ws"}, {"url", url}, {"status", {{"interval", 5000}}}});
  }
  return list.dump();
}

// A facade following a line manager whose list the test serves.
class FacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.started());
    pool_.Listen();
    config_->Update([](config::MiningConfig& c) {
      c.ApiKey = "key-1";
      c.Line = "cn";
    });
    profile_ = {.lineHosts = {service_.Base()},
                .listKey = "0123456789abcdef0123456789abcdef",
                .sessionCheck = "{url}#{serverTime}#test-text"};
    line::ManagerOptions managerOptions{
        .config = config_, .url = "", .linePath = "nock", .chainName = "", .profile = profile_, .clock = {}};
    manager_ = std::make_shared<line::Manager>(std::move(managerOptions));
    ServerOptions options;
    options.config = config_;
    options.lineManager = manager_;
    options.linePeriod = std::chrono::milliseconds(20);
    options.connection = test_support::FastSettings();
    options.connection.summary = &summary_;
    testing::internal::CaptureStdout();
    facade_ = Server::NewServer(std::move(options));
  }
  void TearDown() override {
    facade_.reset();
    // Failure messages went to the captured output too.
    const std::string log = testing::internal::GetCapturedStdout();
    if (HasFailure()) std::cout << log;
  }

  void Serve(const std::vector<std::pair<std::string, std::string>>& lines) {
    const std::string text = ListText(lines);
    service_.Reply(test_support::SealLineList(text, profile_),
                   line::SessionValue(profile_.sessionCheck, lines.front().second, 1700000000));
    manager_->Update();
  }
  std::string LineName() {
    const auto line = manager_->CurLine();
    return line ? line->GetName() : "";
  }

  test_support::ListService service_;
  // The pool's current job is job 0, the job id of the empty proof.
  Pool pool_{test_support::PoolFor(false, test_pool::StandInJob(0))};
  std::shared_ptr<config::SharedConfig> config_ = std::make_shared<config::SharedConfig>();
  line::OperatorProfile profile_;
  std::shared_ptr<line::Manager> manager_;
  summary::Summary summary_;
  std::shared_ptr<Server> facade_;
};

TEST_F(FacadeTest, NothingIsForwardedBeforeAConnectionExists) {
  EXPECT_EQ(facade_->GetStatusInterval(), 60000);
  EXPECT_EQ(facade_->Request(Bytes{1, 0, 0, 0}, 18, {}).error(), "server is null");
  facade_->Status({}, {});
  facade_->SendBinary(Bytes{1});
  // A line alone is not followed before the proxy information.
  Serve({{"l1", pool_.Url()}});
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(facade_->Line(), nullptr);
}

TEST_F(FacadeTest, ConnectsToTheCurrentLineAndForwards) {
  Serve({{"l1", pool_.Url()}});
  std::vector<basic::Job> jobs;
  std::mutex mu;
  facade_->SetNewMiningInfoFn([&](basic::Job job) {
    std::lock_guard hold(mu);
    jobs.push_back(std::move(job));
  });
  facade_->SetProxyInfo(utils::Map{{"X-Account", "acc-1"}, {"Gantryname", ""}});
  ASSERT_TRUE(Pool::WaitUntil([&] { return !pool_.Texts().empty(); }));
  EXPECT_EQ(pool_.Texts().front(),
            R"({"method":"login","params":{"Gantryname":"","X-Account":"acc-1","binary":1,"build-version":"1",)"
            R"("encrypt":1,"version":"v1.0.3"}})");
  EXPECT_EQ(facade_->GetStatusInterval(), 5000);

  facade_->Status(utils::Map{{"s", 1}}, {});
  facade_->Submit(utils::Map{{"n", 2}}, {});
  ASSERT_TRUE(facade_->Request(entity::NewEnclosedMessageWrite(service::Proof).Bytes(), 18, {}).has_value());
  pool_.SendText(R"({"method":"job","params":{"id":4}})");
  // Both the text submission and the proof are accepted.
  ASSERT_TRUE(Pool::WaitUntil([&] { return summary_.Json("m").find(R"("acceped":2)") != std::string::npos; }));
  const auto texts = pool_.Texts();
  EXPECT_EQ(texts[1], R"({"method":"status","params":{"s":1}})");
  EXPECT_EQ(texts[2], R"({"method":"submitNonce","params":{"n":2}})");
  ASSERT_TRUE(Pool::WaitUntil([&] {
    std::lock_guard hold(mu);
    return jobs.size() == 2;  // job 0 after the login, then the text
  }));
}

TEST_F(FacadeTest, OnlyAChangedAccountOrRelayReconnects) {
  Serve({{"l1", pool_.Url()}});
  facade_->SetProxyInfo(utils::Map{{"X-Account", "acc-1"}, {"other", "a"}});
  ASSERT_TRUE(Pool::WaitUntil([&] { return pool_.Accepted() == 1 && !pool_.Texts().empty(); }));
  facade_->SetProxyInfo(utils::Map{{"X-Account", "acc-1"}, {"other", "b"}});
  EXPECT_EQ(facade_->GetProxyInfo().GetString("other"), "a");
  facade_->SetProxyInfo(utils::Map{{"X-Account", "acc-2"}});
  ASSERT_TRUE(Pool::WaitUntil([&] { return pool_.Accepted() == 2; }));
  const auto handshake = pool_.Handshakes().back();
  EXPECT_NE(std::find(handshake.begin(), handshake.end(), std::pair<std::string, std::string>{"X-Account", "acc-2"}),
            handshake.end());
}

// After Close neither a changed account, which reconnects an open facade,
// nor a new line dials again.
TEST_F(FacadeTest, AfterCloseNothingDialsAgain) {
  Serve({{"l1", pool_.Url()}});
  facade_->SetProxyInfo(utils::Map{{"X-Account", "acc-1"}});
  ASSERT_TRUE(Pool::WaitUntil([&] { return pool_.Accepted() == 1 && !pool_.Texts().empty(); }));
  facade_->Close();
  facade_->SetProxyInfo(utils::Map{{"X-Account", "acc-2"}});
  Pool second(test_support::PoolFor(false));
  second.Listen();
  Serve({{"l2", second.Url()}});
  EXPECT_FALSE(Pool::WaitUntil([&] { return pool_.Accepted() > 1 || second.Accepted() > 0; },
                               std::chrono::seconds(1)));
  EXPECT_EQ(facade_->Request(entity::NewEnclosedMessageWrite(service::Proof).Bytes(), 18, {}).error(),
            websocket::kDroppedAtShutdown);
}

TEST_F(FacadeTest, TwoFailuresInARowSwitchTheLine) {
  Serve({{"l1", "ws://127.0.0.1:1"}, {"l2", "ws://127.0.0.1:2"}, {"l3", "ws://127.0.0.1:3"}});
  ASSERT_EQ(LineName(), "l1");
  facade_->NetWorkInfo(false);
  facade_->NetWorkInfo(true);
  facade_->NetWorkInfo(false);
  EXPECT_EQ(LineName(), "l1");
  facade_->NetWorkInfo(false);
  EXPECT_EQ(LineName(), "l2");
}

TEST_F(FacadeTest, DeadLineGivesWayToTheNextAfterTwoDials) {
  Serve({{"dead", "ws://127.0.0.1:1"}, {"live", pool_.Url()}});
  facade_->SetProxyInfo(utils::Map{{"X-Account", "acc-1"}});
  ASSERT_TRUE(Pool::WaitUntil([&] { return !pool_.Texts().empty(); }));
  EXPECT_EQ(LineName(), "live");
  facade_.reset();
  const std::string log = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  EXPECT_NE(log.find("connect fail"), std::string::npos);
  EXPECT_NE(log.find("init server"), std::string::npos);
}

}  // namespace
}  // namespace client::miner::server
