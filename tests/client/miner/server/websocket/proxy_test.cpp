#include "miner/server/websocket/proxy.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace client::miner::server::websocket {
namespace {

TEST(PoolUrl, PartsAndDefaults) {
  auto url = ParseUrl("wss://user:p%40ss@pool.example:8443/ws?x=1");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->host, "pool.example");
  EXPECT_EQ(url->port, "8443");
  EXPECT_EQ(url->target, "/ws?x=1");
  EXPECT_EQ(url->password, "p@ss");
  EXPECT_EQ(ParseUrl("ws://[::1]/")->HostPort(), "[::1]:80");
  EXPECT_EQ(ParseUrl("wss://pool.example")->port, "443");
  EXPECT_FALSE(ParseUrl("pool.example:80").has_value());
  EXPECT_FALSE(ParseUrl("ws://u:%4@pool.example").has_value());
}

TEST(EnvironmentProxy, PicksTheVariableOfTheSchemeAndHonoursExclusions) {
  ::setenv("HTTPS_PROXY", "proxy.example:3128", 1);
  ::setenv("HTTP_PROXY", "http://plain.example:8080", 1);
  ::setenv("NO_PROXY", "skip.example, .other.example", 1);
  struct Case {
    const char* url;
    const char* proxyHost;  // "" for none
  };
  for (const Case& c : {Case{"wss://pool.example", "proxy.example"}, Case{"ws://pool.example", "plain.example"},
                        Case{"wss://127.0.0.1:9", ""}, Case{"wss://localhost", ""}, Case{"ws://a.skip.example", ""},
                        Case{"ws://other.example", ""}, Case{"ws://notskip.example", "plain.example"}}) {
    SCOPED_TRACE(c.url);
    auto proxy = ProxyFor(*ParseUrl(c.url));
    ASSERT_TRUE(proxy.has_value());
    EXPECT_EQ(*proxy ? (*proxy)->host : "", c.proxyHost);
  }
  ::setenv("HTTPS_PROXY", "socks5://proxy.example:1080", 1);
  EXPECT_FALSE(ProxyFor(*ParseUrl("wss://pool.example")).has_value());
  for (const char* name : {"HTTPS_PROXY", "HTTP_PROXY", "NO_PROXY"}) ::unsetenv(name);
}

}  // namespace
}  // namespace client::miner::server::websocket
