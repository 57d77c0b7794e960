/*
 * Drives StatusServer over raw TCP with RawClient, sending exact bytes and reading until the
 * server closes, so each test sees the whole reply as the wire carries it. The fixture's Serve
 * starts a server on a system-chosen loopback port with a handler that always returns {"ok":1} and
 * the limits a test passes; Exchange opens a fresh connection per request. The tests cover replies
 * for any method, kept connections, the body, header, time and connection limits, malformed
 * requests and a port already taken.
 */
#include "summary/status_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/summary/raw_client.h"

namespace client::summary {
namespace {

using test_support::RawClient;

class StatusServerTest : public ::testing::Test {
 protected:
  void Serve(ServerLimits limits = {}) {
    // Port 0 lets the system pick a free port, which server_->port() then reports; the handler's
    // body is 8 bytes long, the length the HEAD test expects.
    auto started = StatusServer::Start("127.0.0.1", 0, [] { return std::string(R"({"ok":1})"); }, limits);
    ASSERT_TRUE(started.has_value()) << started.error();
    server_ = std::move(*started);
  }

  // The whole exchange of one request on a fresh connection.
  std::string Exchange(const std::string& request) {
    // ReadToEnd returns only when the server closes or RawClient's 5 s read limit passes, so each
    // request here ends with Connection: close or draws an error reply, or the call waits out the
    // limit.
    RawClient client(server_->port());
    EXPECT_TRUE(client.Send(request));
    return client.ReadToEnd();
  }

  std::unique_ptr<StatusServer> server_;
};

TEST_F(StatusServerTest, AnswersSummaryForAnyMethodAndDropsTheBody) {
  Serve();
  // BREW is no standard method, yet it gets the same 200 and summary as the rest.
  for (const char* method : {"GET", "POST", "PUT", "DELETE", "OPTIONS", "PATCH", "BREW"}) {
    const std::string reply = Exchange(std::string(method) +
                                       " /summary?x=1 HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n"
                                       "Connection: close\r\n\r\nhello");
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << method << "\n" << reply;
    EXPECT_NE(reply.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos) << reply;
    // The five body bytes "hello" are not echoed: the reply ends with the JSON.
    EXPECT_TRUE(reply.ends_with("\r\n\r\n{\"ok\":1}")) << reply;
  }
  // HEAD gets the length of the body the others receive, 8 bytes, and no body after the blank
  // line.
  const std::string head = Exchange("HEAD /summary HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
  EXPECT_NE(head.find("Content-Length: 8\r\n"), std::string::npos) << head;
  EXPECT_TRUE(head.ends_with("\r\n\r\n")) << head;
}

TEST_F(StatusServerTest, KeepsTheConnectionForTheNextRequest) {
  Serve();
  // Two pipelined requests on one connection: the first lacks Connection: close, so the reply to
  // the second, a 404 for /other, shows the connection was kept.
  const std::string reply = Exchange(
      "GET /summary HTTP/1.1\r\nHost: a\r\n\r\n"
      "GET /other HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
  EXPECT_NE(reply.find("HTTP/1.1 404 Not Found\r\n"), std::string::npos) << reply;
  EXPECT_TRUE(reply.ends_with("\r\n\r\n404 page not found\n")) << reply;
}

TEST_F(StatusServerTest, BodiesBeyondTheLimitGet413WithoutBeingRead) {
  Serve();
  // It declares 1073741824 bytes but sends only 1000, so the 413 must come without the body being
  // read in full.
  const std::string declared =
      Exchange("POST /summary HTTP/1.1\r\nHost: a\r\nContent-Length: 1073741824\r\n\r\n" + std::string(1000, 'b'));
  EXPECT_TRUE(declared.starts_with("HTTP/1.1 413 Payload Too Large\r\n")) << declared;

  RawClient chunked(server_->port());
  ASSERT_TRUE(chunked.Send("POST /summary HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n"));
  // Hex 10000 is 65536 bytes per chunk, 262144 over four; the Send in the loop's condition stops
  // it once the server has closed.
  const std::string chunk = "10000\r\n" + std::string(0x10000, 'c') + "\r\n";
  for (int i = 0; i < 4 && chunked.Send(chunk); ++i) {
  }
  const std::string reply = chunked.ReadToEnd();
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 413 Payload Too Large\r\n")) << reply;
}

TEST_F(StatusServerTest, OversizedOrTooManyHeadersGet431) {
  Serve();
  std::string many = "GET /summary HTTP/1.1\r\nHost: a\r\n";
  // With Host these make 102 header lines.
  for (int i = 0; i < 101; ++i) many += "X-" + std::to_string(i) + ": 1\r\n";
  const std::string long_value = "GET /summary HTTP/1.1\r\nHost: a\r\nX-Big: " + std::string(20000, 'v') + "\r\n\r\n";
  for (const std::string& request : {many + "\r\n", long_value}) {
    const std::string reply = Exchange(request);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 431 Request Header Fields Too Large\r\n")) << reply.substr(0, 200);
  }

  // An endless stream of small headers is cut off, not collected.
  RawClient flood(server_->port());
  ASSERT_TRUE(flood.Send("GET /summary HTTP/1.1\r\nHost: a\r\n"));
  std::string headers;
  // Each send carries 13000 five-byte lines, 65000 bytes; 2000000 / 13000 gives 153 sends, about
  // 9.9 MB, unless the server closes first.
  for (int i = 0; i < 13000; ++i) headers += "a:1\r\n";
  for (int i = 0; i < 2'000'000 / 13000 && flood.Send(headers); ++i) {
  }
  const std::string reply = flood.ReadToEnd();
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 431 Request Header Fields Too Large\r\n")) << reply.substr(0, 200);
}

TEST_F(StatusServerTest, RequestsThatDoNotArriveInTimeAreClosed) {
  // The request never reaches the blank line, and 200 ms is far below RawClient's 5 s read limit,
  // so closed being true shows the server ended the connection, not the limit.
  Serve({.requestDeadline = std::chrono::milliseconds(200)});
  RawClient slow(server_->port());
  ASSERT_TRUE(slow.Send("GET /summary HTTP/1.1\r\nHost: a\r\n"));
  bool closed = false;
  EXPECT_EQ(slow.ReadToEnd(&closed), "");
  EXPECT_TRUE(closed) << "still open after the read limit";
}

TEST_F(StatusServerTest, ANewConnectionClosesTheOneWaitingLongest) {
  // oldest, second and third fill all three places; Exchange's connection is a fourth, yet it is
  // answered while oldest, holding a half-sent request line, is closed with no reply.
  Serve({.maxConnections = 3});
  RawClient oldest(server_->port());
  ASSERT_TRUE(oldest.Send("GET /summary HTTP/1.1\r\n"));
  RawClient second(server_->port());
  RawClient third(server_->port());
  const std::string reply = Exchange("GET /summary HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
  bool closed = false;
  EXPECT_EQ(oldest.ReadToEnd(&closed), "");
  EXPECT_TRUE(closed);
}

TEST_F(StatusServerTest, MalformedRequestsGet400) {
  Serve();
  // HTTP/9.x is no version the server accepts.
  const std::string reply = Exchange("GET /summary HTTP/9.x\r\n\r\n");
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 400 Bad Request\r\n")) << reply;
}

TEST(StatusServer, AddressInUseIsAnError) {
  auto first = StatusServer::Start("127.0.0.1", 0, {});
  ASSERT_TRUE(first.has_value());
  const int port = (*first)->port();
  // The second server asks for the port the first one holds.
  auto second = StatusServer::Start("127.0.0.1", port, {});
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "listen tcp 127.0.0.1:" + std::to_string(port) + ": Address already in use");
  // 70000 is above 65535, the highest TCP port.
  EXPECT_FALSE(StatusServer::Start("127.0.0.1", 70000, {}).has_value());
}

}  // namespace
}  // namespace client::summary
