#include <gtest/gtest.h>

#include <cstdlib>

#include "config/mining_config.h"
#include "logging/logging.h"

namespace client::config {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "(unset)";
}

class SetProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logging::Init("", "miner.log", "info", 0, false);
    for (const char* name : kNames) ::unsetenv(name);
  }
  void TearDown() override {
    for (const char* name : kNames) ::unsetenv(name);
  }
  // Runs SetProxy and returns what it logged.
  std::string Apply(const ProxySection& proxy) {
    MiningConfig config;
    config.Proxy = proxy;
    testing::internal::CaptureStdout();
    config.SetProxy();
    return testing::internal::GetCapturedStdout();
  }
  static constexpr const char* kNames[] = {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"};
};

TEST_F(SetProxyTest, CredentialsGoIntoTheVariablesButNotTheLog) {
  const std::string log = Apply({"http://10.0.0.9:3128", "alice", "pa:ss@/w"});
  for (const char* name : kNames) EXPECT_EQ(Env(name), "http://alice:pa%3Ass%40%2Fw@10.0.0.9:3128") << name;
  EXPECT_NE(log.find("msg=\"use proxy http://alice@10.0.0.9:3128\""), std::string::npos) << log;
  EXPECT_EQ(log.find("pa%3Ass"), std::string::npos) << log;
  EXPECT_EQ(log.find("pa:ss"), std::string::npos) << log;
}

TEST_F(SetProxyTest, WithoutAUserNameTheUrlIsUsedAsWritten) {
  const std::string log = Apply({"socks5://10.0.0.9:1080", "", "ignored"});
  EXPECT_EQ(Env("ALL_PROXY"), "socks5://10.0.0.9:1080");
  EXPECT_EQ(log.find("ignored"), std::string::npos);
}

TEST_F(SetProxyTest, PasswordInsideTheUrlNeverReachesTheLog) {
  const std::string used = Apply({"http://bob:hunter2@10.0.0.9:3128", "", ""});
  EXPECT_EQ(Env("HTTP_PROXY"), "http://bob:hunter2@10.0.0.9:3128");
  EXPECT_NE(used.find("use proxy http://bob@10.0.0.9:3128"), std::string::npos) << used;

  ::unsetenv("HTTP_PROXY");
  const std::string failed = Apply({"http://bob:hunter2@10.0.0.9:port", "", ""});
  EXPECT_NE(failed.find("parse proxy url fail, error invalid port after host url http://bob@10.0.0.9:port"),
            std::string::npos)
      << failed;
  EXPECT_EQ(failed.find("hunter2"), std::string::npos);
  EXPECT_EQ(Env("HTTP_PROXY"), "(unset)");

  const std::string schemeless = Apply({"bob:hunter2@10.0.0.9:3128", "", ""});
  EXPECT_EQ(Env("HTTP_PROXY"), "http://bob:hunter2@10.0.0.9:3128");
  EXPECT_NE(schemeless.find("use proxy http://bob@10.0.0.9:3128"), std::string::npos) << schemeless;
  EXPECT_EQ(schemeless.find("hunter2"), std::string::npos);
}

TEST_F(SetProxyTest, AnAddressWithoutASchemeIsAnHttpProxyThatKeepsTheCredentials) {
  struct Case {
    ProxySection proxy;
    const char* variable;  // every variable's value, "(unset)" when refused
    const char* log;
  };
  const Case cases[] = {
      {{"proxy.example:3128", "alice", "s3cret"}, "http://alice:s3cret@proxy.example:3128",
       "use proxy http://alice@proxy.example:3128"},
      {{"127.0.0.1:3128", "alice", "s3cret"}, "http://alice:s3cret@127.0.0.1:3128",
       "use proxy http://alice@127.0.0.1:3128"},
      {{"proxy.example", "alice", ""}, "http://alice:@proxy.example", "use proxy http://alice@proxy.example"},
      {{"a/b://proxy.example", "alice", "s3cret"}, "(unset)",
       "parse proxy url fail, error no host to carry the user name url a/b://proxy.example"},
      {{"proxy.example:99999", "alice", "s3cret"}, "(unset)",
       "parse proxy url fail, error port out of range 1-65535 url proxy.example:99999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy.url);
    const std::string log = Apply(c.proxy);
    for (const char* name : kNames) EXPECT_EQ(Env(name), c.variable) << name;
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
    for (const char* name : kNames) ::unsetenv(name);
  }
}

TEST_F(SetProxyTest, EmptyUrlClearsTheVariables) {
  ::setenv("HTTPS_PROXY", "http://old:1", 1);
  EXPECT_EQ(Apply({"", "alice", "x"}), "");
  for (const char* name : kNames) EXPECT_EQ(Env(name), "") << name;
}

}  // namespace
}  // namespace client::config
