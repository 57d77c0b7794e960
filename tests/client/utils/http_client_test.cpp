/*
 * Drives HttpClient against real HTTP servers on the loopback interface. The fixture registers its
 * routes before starting the server, and Record stores each /echo request under a mutex, because
 * handlers run on server threads while the test reads Last and Count. The proxy fixture saves,
 * clears and later restores the proxy environment variables and runs a second server as a forward
 * proxy. The Gzip helpers are checked at the end.
 */
#include "utils/http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "client/silent_peer.h"
#include "client/utils/loopback_http_server.h"
#include "utils/gzip.h"

namespace {

using client::utils::HttpClient;
using test_support::LoopbackHttpServer;

// Requests as the server saw them.
struct Seen {
  std::string target;
  std::string body;
  httplib::Headers headers;

  // Returns "" for an absent header, so a test cannot tell an absent header from an empty one.
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

class HttpClientTest : public ::testing::Test {
 protected:
  // "/cookie/a" answers with the cookie a=va, "/fake-gzip" claims gzip for a body that is not
  // gzip, and "/text" gives 4096 bytes that compress well. An assertion failure here ends the test
  // before its body runs.
  void SetUp() override {
    auto& s = server_.server();
    s.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) { Record(req, res); });
    s.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) { Record(req, res); });
    s.Post("/fail", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("broken", "text/plain");
    });
    s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/echo");
      res.set_content("moved body", "text/plain");
    });
    s.Get("/cookie/(\\w+)", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Set-Cookie", std::string(req.matches[1]) + "=v" + std::string(req.matches[1]) + "; Path=/");
    });
    s.Get("/fake-gzip", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content("not gzip at all", "application/octet-stream");
    });
    s.Get("/text", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(4096, 'z'), "text/plain");
    });
    ASSERT_TRUE(server_.Start());
  }

  // The reply names the target, so a test can tell which route answered after a redirect.
  void Record(const httplib::Request& req, httplib::Response& res) {
    std::scoped_lock hold(mutex_);
    seen_.push_back({req.target, req.body, req.headers});
    res.set_content("ok " + req.target, "application/octet-stream");
  }

  // Returns an empty Seen when nothing was recorded, so a missing request fails on comparison and
  // is not undefined behaviour.
  Seen Last() {
    std::scoped_lock hold(mutex_);
    return seen_.empty() ? Seen{} : seen_.back();
  }
  size_t Count() {
    std::scoped_lock hold(mutex_);
    return seen_.size();
  }

  LoopbackHttpServer server_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

// A 500 reply is still a value carrying its body; only GetResponse shows the status.
TEST_F(HttpClientTest, ErrorStatusBodyIsAReply) {
  HttpClient client;
  auto body = client.Post(server_.Url("/fail"));
  ASSERT_TRUE(body.has_value()) << body.error();
  EXPECT_EQ(*body, "broken");
  EXPECT_EQ(client.GetResponse()->status, 500);
}

TEST_F(HttpClientTest, GetAppendsBodyFieldsToTheUrl) {
  struct Case {
    const char* path;
    const char* target;
  };
  // The field is appended after "?" when the URL has no query, straight after a trailing "&", and
  // after a new "&" otherwise.
  for (const Case& c : {Case{"/echo", "/echo?a=1"}, Case{"/echo?x=2&", "/echo?x=2&a=1"}, Case{"/echo?x=2", "/echo?x=2&a=1"}}) {
    HttpClient client;
    client.AddFormData("a", 1);
    ASSERT_TRUE(client.Get(server_.Url(c.path)).has_value());
    EXPECT_EQ(Last().target, c.target);
  }
}

TEST_F(HttpClientTest, QueryParametersArePercentEncoded) {
  HttpClient client;
  client.AddQuery("q", "a&b=c d");
  client.AddQuery("n", 5);
  ASSERT_TRUE(client.Get(server_.Url("/echo?x=1")).has_value());
  // The expected order, n before q, matches sorting by name and not the order the values were
  // added; "&", "=" and space are escaped.
  EXPECT_EQ(Last().target, "/echo?x=1&n=5&q=a%26b%3Dc+d");
}

TEST_F(HttpClientTest, FormBodyIsUrlEncoded) {
  HttpClient client;
  client.AddFormData("version", "v1.0.3");
  client.AddFormData("odd key", "a&b=c");
  ASSERT_TRUE(client.Post(server_.Url("/echo")).has_value());
  Seen seen = Last();
  EXPECT_EQ(seen.body, "odd+key=a%26b%3Dc&version=v1.0.3");
  EXPECT_EQ(seen.Header("Content-Type"), "application/x-www-form-urlencoded");
}

// JSON keeps the boolean type. After the post GetPostData is empty, yet a second Post sends the
// same body, so the built body is kept for reuse.
TEST_F(HttpClientTest, JsonPostEmptiesFieldsAndResendsTheSameBody) {
  HttpClient client;
  client.SetPostDataType(client::utils::kPostJson);
  client.AddFormData("tls", true);
  client.AddFormData("account", "key");
  client.AddFormData("line", "cn");
  client.AddHeader("x-pool", "");
  client.AddHeader("x-account", "key");
  ASSERT_TRUE(client.Post(server_.Url("/echo")).has_value());
  Seen first = Last();
  EXPECT_EQ(first.body, R"({"account":"key","line":"cn","tls":true})");
  EXPECT_EQ(first.Header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(first.Header("X-Account"), "key");
  EXPECT_EQ(client.GetPostData(), "");
  ASSERT_TRUE(client.Post(server_.Url("/echo")).has_value());
  EXPECT_EQ(Last().body, first.body);
}

TEST_F(HttpClientTest, MultipartCarriesFieldsAndFileParts) {
  std::optional<httplib::MultipartFormDataMap> files;
  // The route is added after the server started; files is read only after Post returns, when the
  // handler has finished.
  server_.server().Post("/upload", [&](const httplib::Request& req, httplib::Response&) { files = req.files; });
  HttpClient client;
  client.SetPostDataType(client::utils::kPostMultipart);
  client.AddFormData("name", "rig \"1\"");
  client.AddFormData("count", 3);
  client.AddFormData("blob", nlohmann::json::binary({0, 1, 2, 0xff}));
  ASSERT_TRUE(client.Post(server_.Url("/upload")).has_value());
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(files->find("count")->second.content, "3");
  // The binary field arrives unchanged as an octet-stream part with no file name; three fields
  // give three parts.
  EXPECT_EQ(files->find("blob")->second.content, std::string("\x00\x01\x02\xff", 4));
  EXPECT_EQ(files->find("blob")->second.filename, "");
  EXPECT_EQ(files->find("blob")->second.content_type, "application/octet-stream");
  EXPECT_EQ(files->size(), 3u);
}

// By default the 302 is followed to /echo. With SetNotRedirect the 302 reply itself comes back,
// with its body and Location.
TEST_F(HttpClientTest, RedirectsAreFollowedUnlessRefused) {
  HttpClient following;
  EXPECT_EQ(*following.Get(server_.Url("/moved")), "ok /echo");
  EXPECT_EQ(following.GetResponse()->status, 200);

  HttpClient refusing;
  refusing.SetNotRedirect(true);
  EXPECT_EQ(*refusing.Get(server_.Url("/moved")), "moved body");
  EXPECT_EQ(refusing.GetResponse()->status, 302);
  EXPECT_EQ(refusing.GetResponse()->Header("location"), "/echo");
}

TEST_F(HttpClientTest, CookiesAccumulateAcrossRequests) {
  HttpClient client;
  ASSERT_TRUE(client.Get(server_.Url("/cookie/a")).has_value());
  ASSERT_TRUE(client.Get(server_.Url("/cookie/b")).has_value());
  // Cookies from both replies are joined with "; " in the order they arrived.
  EXPECT_EQ(client.GetCookie(), "a=va; b=vb");
}

TEST_F(HttpClientTest, GzipRepliesAreInflatedAndFakeOnesKeptRaw) {
  HttpClient client;
  EXPECT_EQ(*client.Get(server_.Url("/text")), std::string(4096, 'z'));
  // The server compressed the reply, which shows the client accepted gzip and inflated it; a body
  // that does not inflate is returned as received.
  EXPECT_EQ(client.GetResponse()->Header("Content-Encoding"), "gzip");

  HttpClient fake;
  EXPECT_EQ(*fake.Get(server_.Url("/fake-gzip")), "not gzip at all");
}

TEST_F(HttpClientTest, GzipRequestBodyArrivesCompressed) {
  HttpClient client;
  client.SetUseGZip(true);
  client.AddFormData("a", std::string(1000, 'x'));
  ASSERT_TRUE(client.Post(server_.Url("/echo")).has_value());
  Seen seen = Last();
  // The server inflates it on arrival.
  EXPECT_EQ(seen.body, "a=" + std::string(1000, 'x'));
  EXPECT_EQ(seen.Header("Content-Encoding"), "gzip");
}

// The provider writes 1 MiB per call and ends on the call after index 64, so 65 MiB are offered,
// one more than the limit.
TEST_F(HttpClientTest, ReplyBodyBeyond64MiBFailsTheRequest) {
  // Streamed without a length, so only the bytes themselves can stop it.
  constexpr std::size_t kChunk = 1 << 20;
  server_.server().Get("/huge", [](const httplib::Request&, httplib::Response& res) {
    const auto provide = [sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
      const std::string chunk(kChunk, 'h');
      if (sent++ == 65) {
        sink.done();
        return true;
      }
      return sink.write(chunk.data(), chunk.size());
    };
    res.set_chunked_content_provider("application/octet-stream", provide);
  });
  HttpClient client;
  auto body = client.Get(server_.Url("/huge"));
  ASSERT_FALSE(body.has_value());
  EXPECT_NE(body.error().find("reply body larger than 64 MiB"), std::string::npos) << body.error();
}

// Count staying zero shows that a CR LF in a value fails the request before any byte reaches the
// server.
TEST_F(HttpClientTest, HeaderValuesCannotStartAnotherHeader) {
  HttpClient client;
  client.AddHeader("X-Account", "key\r\nX-Injected: 1");
  EXPECT_FALSE(client.Get(server_.Url("/echo")).has_value());
  EXPECT_EQ(Count(), 0u);
}

TEST_F(HttpClientTest, TransportFailureIsAnError) {
  LoopbackHttpServer closed;
  // Started and then stopped, so the port is known to be closed; a failed transport leaves
  // GetResponse empty, and a malformed URL is an error too.
  ASSERT_TRUE(closed.Start());
  std::string url = closed.Url("/gone");
  closed.Stop();
  HttpClient client;
  EXPECT_FALSE(client.Get(url).has_value());
  EXPECT_FALSE(client.GetResponse().has_value());
  EXPECT_FALSE(client.Get("http://[::1").has_value());
}

// A stop abandons the request at whatever step it waits, here for the reply
// of a peer that never answers, long before its time-out.
TEST_F(HttpClientTest, AStopAbandonsTheRequestInProgress) {
  // The ten-minute time-out leaves the stop as the only way out, and the sixty-second wait bounds
  // the test if the stop is ignored.
  test_support::SilentPeer peer;
  std::stop_source stop;
  HttpClient client;
  client.SetTimeout(std::chrono::minutes(10));
  client.SetStopToken(stop.get_token());
  auto reply = std::async(std::launch::async, [&] { return client.Post(peer.Url("http") + "/lines"); });
  ASSERT_TRUE(peer.AwaitConnection());
  stop.request_stop();
  ASSERT_EQ(reply.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const auto result = reply.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().ends_with(": abandoned")) << result.error();
}

// The standard proxy variables, saved and cleared around each test.
class HttpClientProxyTest : public HttpClientTest {
 protected:
  // Both spellings are listed because getenv is case-sensitive.
  static constexpr const char* kNames[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy",
                                           "ALL_PROXY",  "all_proxy",  "NO_PROXY",    "no_proxy"};

  // Clearing the variables keeps the host's proxy settings out of every test; TearDown puts the
  // saved values back.
  void SetUp() override {
    HttpClientTest::SetUp();
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    // A forward proxy: it answers every absolute-form request itself.
    proxy_.server().Get(".*", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("via proxy " + req.target, "text/plain");
    });
    ASSERT_TRUE(proxy_.Start());
  }

  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  std::string ProxyAddress() const { return "http://127.0.0.1:" + std::to_string(proxy_.port()); }

  LoopbackHttpServer proxy_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The .invalid host never resolves, so only the proxy can answer; it receives the absolute-form
// URL as the target.
TEST_F(HttpClientProxyTest, EnvironmentProxyCarriesTheRequest) {
  for (const char* name : {"HTTP_PROXY", "http_proxy", "ALL_PROXY"}) {
    setenv(name, ProxyAddress().c_str(), 1);
    HttpClient client;
    auto body = client.Get("http://pool.invalid/path?x=1");
    ASSERT_TRUE(body.has_value()) << name << ": " << body.error();
    EXPECT_EQ(*body, "via proxy http://pool.invalid/path?x=1") << name;
    unsetenv(name);
  }
}

// NO_PROXY matches the echo server's host, so "ok /echo" comes straight from it and not from the
// proxy.
TEST_F(HttpClientProxyTest, NoProxyBypassesTheEnvironmentProxy) {
  setenv("HTTP_PROXY", ProxyAddress().c_str(), 1);
  setenv("NO_PROXY", "127.0.0.1", 1);
  HttpClient client;
  EXPECT_EQ(*client.Get(server_.Url("/echo")), "ok /echo");
}

TEST_F(HttpClientProxyTest, ClientProxyOverridesTheEnvironment) {
  // Port 1 in the environment would fail if used. A proxy address that cannot be parsed does not
  // fail the request, which then goes direct.
  setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
  HttpClient client;
  client.SetProxy(ProxyAddress());
  EXPECT_EQ(*client.Get("http://pool.invalid/a"), "via proxy http://pool.invalid/a");

  HttpClient unparsable;
  unparsable.SetProxy("http://[bad");
  EXPECT_EQ(*unparsable.Get(server_.Url("/echo")), "ok /echo");
}

// Inflating to exactly the original size passes and one byte less fails. Two concatenated gzip
// members inflate to both texts, and a truncated trailer or empty input is refused.
TEST(Gzip, RoundTripsAndBoundsInflation) {
  const std::string text(100000, 'q');
  auto packed = client::utils::GzipCompress(text);
  ASSERT_TRUE(packed.error.empty());
  EXPECT_LT(packed.bytes.size(), 1000u);
  EXPECT_EQ(*client::utils::GzipDecompress(packed.bytes, text.size()), text);
  EXPECT_FALSE(client::utils::GzipDecompress(packed.bytes, text.size() - 1).has_value());
  EXPECT_EQ(*client::utils::GzipDecompress(packed.bytes + packed.bytes, 2 * text.size()), text + text);
  EXPECT_FALSE(client::utils::GzipDecompress(packed.bytes.substr(0, packed.bytes.size() - 4), text.size()).has_value());
  EXPECT_FALSE(client::utils::GzipDecompress("", 10).has_value());
}

}  // namespace
