#include "miner/server/websocket/proxy.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace client::miner::server::websocket {
namespace {

TEST(PoolAddress, WantsASchemeAndAHost) {
  EXPECT_EQ(ParseAddress("ws://[::1]/")->HostPort(), "[::1]:80");
  const std::pair<const char*, const char*> refused[] = {
      {"pool.example:80", "missing scheme in address"},
      {"ws://:80/", "missing host"},
      {"socks5://:1080", "missing host in address"},
      {"ws://u:%4@pool.example", "invalid URL escape"},
  };
  for (const auto& [text, error] : refused) EXPECT_EQ(ParseAddress(text).error(), error) << text;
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
    auto proxy = ProxyFor(*ParseAddress(c.url));
    ASSERT_TRUE(proxy.has_value());
    EXPECT_EQ(*proxy ? (*proxy)->host : "", c.proxyHost);
  }
  ::setenv("HTTPS_PROXY", "socks5://proxy.example:1080", 1);
  EXPECT_FALSE(ProxyFor(*ParseAddress("wss://pool.example")).has_value());
  for (const char* name : {"HTTPS_PROXY", "HTTP_PROXY", "NO_PROXY"}) ::unsetenv(name);
}

}  // namespace
}  // namespace client::miner::server::websocket
