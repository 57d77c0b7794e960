#include "utils/url.h"

#include <gtest/gtest.h>

#include <span>

namespace client::utils {
namespace {

struct Case {
  const char* text;
  const char* result;  // String(), or the error
};

void ExpectReadAs(std::span<const Case> cases) {
  for (const auto& c : cases) {
    auto url = ParseUrl(c.text);
    EXPECT_EQ(url ? url->String() : url.error(), c.result) << c.text;
  }
}

TEST(Url, ParsesStrictlyAndWritesBackTheSame) {
  const Case cases[] = {
      {"http://h:1/p?q#f", "http://h:1/p?q#f"},
      {"http://[::1]:3128", "http://[::1]:3128"},
      {"localhost:3128", "localhost:3128"},
      {"/just/a/path", "/just/a/path"},
      {"127.0.0.1:3128", "first path segment in URL cannot contain colon"},
      {":3128", "missing protocol scheme"},
      {"http://h\n", "invalid control character in URL"},
      {"http://h:x1", "invalid port after host"},
      {"http://a:1:2", "invalid port after host"},
      {"http://[::1]x", "invalid port after host"},
      {"http://[::1", "missing ']' in host"},
      {"http://[[1]", "invalid IPv6 host"},
      {"http://[fe80::1%25eth0]", "invalid IPv6 host"},
      {"http://a]b", "invalid character in host name"},
      {"http://u%zz@h", "invalid URL escape"},
      {"http://u%+1@h", "invalid URL escape"},
      {"http://u% 1@h", "invalid userinfo"},
      {"http://u%4@h", "invalid URL escape"},
      {"http://u%@h", "invalid URL escape"},
      {"http://h%4/", "invalid URL escape"},
      {"http://u%41@h", "http://uA@h"},
      {"http://u v@h", "invalid userinfo"},
      {"http://us%3Aer:p%40ss%2f@h", "http://us%3Aer:p%40ss%2F@h"},
  };
  ExpectReadAs(cases);
}

// The resolver takes a port modulo 65536, so one out of range would reach
// another port; an empty host names nothing, and brackets around a non-address
// are dropped when the URL is written back.
TEST(Url, RefusesPortsOutOfRangeAndHostsThatNameNothing) {
  const Case cases[] = {
      {"ws://127.0.0.1:89376", "port out of range 1-65535"},
      {"ws://h:65536/", "port out of range 1-65535"},
      {"ws://h:99999/", "port out of range 1-65535"},
      {"ws://h:18446744073709551617/", "port out of range 1-65535"},
      {"ws://h:0/", "port out of range 1-65535"},
      {"ws://[::1]:000/", "port out of range 1-65535"},
      {"ws://", "missing host"},
      {"ws://:80/", "missing host"},
      {"WSS://u:p@/", "missing host"},
      {"https://?q", "missing host"},
      {"ws://[]/", "invalid IPv6 host"},
      {"ws://[abc]:80/", "invalid IPv6 host"},
      {"ws://[1.2.3.4]/", "invalid IPv6 host"},
      {"ws://ho st/", "invalid character in host name"},
      {"ws://ho%20st/", "invalid character in host name"},
      {"ws://h%0A/", "invalid character in host name"},
      // What still reads.
      {"ws://h:65535/", "ws://h:65535/"},
      {"ws://h:00080/", "ws://h:00080/"},
      {"ws://h:/", "ws://h/"},
      {"wss://[2001:db8::1]:8443/ws", "wss://[2001:db8::1]:8443/ws"},
      {"ws://[::ffff:1.2.3.4]:80/", "ws://[::ffff:1.2.3.4]:80/"},
      {"wss://us%3Aer:p%40ss@pool.example:1/p%20q?x=%41#f", "wss://us%3Aer:p%40ss@pool.example:1/p%20q?x=%41#f"},
      {"ws://h%C3%A9.example/", "ws://h%C3%A9.example/"},
      {"file:///etc/hosts", "file:///etc/hosts"},
      {"other://:1/", "other://:1/"},
  };
  ExpectReadAs(cases);
}

TEST(Url, PartsForARequest) {
  const auto url = ParseUrl("wss://user:p%40ss@pool.example:8443/ws?x=1#top");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->user, "user");
  EXPECT_EQ(url->password, "p@ss");
  EXPECT_EQ(url->host, "pool.example");
  EXPECT_EQ(url->HostPort(), "pool.example:8443");
  EXPECT_EQ(url->Target(), "/ws?x=1");
  EXPECT_EQ(url->Redacted(), "wss://user@pool.example:8443/ws?x=1#top");

  const std::pair<const char*, const char*> hostPorts[] = {
      {"ws://[::1]", "[::1]:80"}, {"wss://pool.example", "pool.example:443"}, {"https://h", "h:443"}};
  for (const auto& [text, hostPort] : hostPorts) EXPECT_EQ(ParseUrl(text)->HostPort(), hostPort) << text;
  const std::pair<const char*, const char*> targets[] = {{"ws://h", "/"}, {"ws://h?x", "/?x"}, {"ws://h#f", "/"}};
  for (const auto& [text, target] : targets) EXPECT_EQ(ParseUrl(text)->Target(), target) << text;
}

TEST(Url, RedactUserInfoCutsEveryPossiblePassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://u:p@h", "http://u@h"},
      {"http://u:p/w?#@h", "http://u@h"},
      {"http://h:1", "http://h:1"},
      {"http://u@h", "http://u@h"},
      {"no scheme:p@h", "no scheme@h"},
      {"u:p@h:1", "u@h:1"},
      {"h:1", "h:1"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(RedactUserInfo(in), out) << in;
}

}  // namespace
}  // namespace client::utils
