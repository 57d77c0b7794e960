#include "summary/status_server.h"

#include <array>
#include <utility>  // before Asio, whose headers need it under C++23
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <list>
#include <optional>
#include <string_view>
#include <thread>

#include "logging/logging.h"

namespace client::summary {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr const char* kTextType = "text/plain; charset=utf-8";
constexpr std::string_view kPath = "/summary";
// Wait before accepting again when accepting failed (out of descriptors).
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

class Connection;

}  // namespace

struct StatusServerState {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  asio::steady_timer acceptRetry{io};
  StatusServer::Answer answer;
  ServerLimits limits;
  int port = 0;
  // Every open connection, the one whose current request began first at the
  // front: the one to close when a new connection needs room.
  std::list<std::weak_ptr<Connection>> open;
  // Where request bodies are read and dropped (the server runs on one thread).
  std::array<char, 16 * 1024> scratch{};
  std::thread thread;
};

namespace {

using State = StatusServerState;

bool IsHttpError(const beast::error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category();
}

// One client connection: requests in turn, each under the same deadline for
// its headers, its body and its reply.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(State& server, tcp::socket socket)
      : server_(server), socket_(std::move(socket)), deadline_(server.io), buffer_(server.limits.maxHeaderBytes) {}

  void Begin() {
    place_ = server_.open.insert(server_.open.end(), weak_from_this());
    ReadRequest();
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    beast::error_code ignored;
    socket_.close(ignored);
    deadline_.cancel();
    server_.open.erase(place_);
  }

 private:
  // A completion can arrive after a deadline or an eviction closed the
  // connection; each step begins by checking for that.
  void ReadRequest() {
    if (closed_) return;
    server_.open.splice(server_.open.end(), server_.open, place_);
    deadline_.expires_after(server_.limits.requestDeadline);
    deadline_.async_wait([self = shared_from_this()](beast::error_code ec) {
      // A wait that ended just as the next request re-armed the timer is stale.
      if (!ec && self->deadline_.expiry() <= asio::steady_timer::clock_type::now()) self->Close();
    });
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.limits.maxHeaderBytes));
    parser_->body_limit(server_.limits.maxBodyBytes);
    http::async_read_header(socket_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
  }

  void OnHeader(beast::error_code ec) {
    if (ec) return Fail(ec);
    const auto& request = parser_->get();
    if (static_cast<std::size_t>(std::distance(request.begin(), request.end())) > server_.limits.maxHeaderFields) {
      return Reply(http::status::request_header_fields_too_large, "Request Header Fields Too Large\n", false);
    }
    ReadBody();
  }

  // The body, if any, is read into the shared scratch space and dropped.
  void ReadBody() {
    if (closed_) return;
    if (parser_->is_done()) return Respond();
    auto& body = parser_->get().body();
    body.data = server_.scratch.data();
    body.size = server_.scratch.size();
    http::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec == http::error::need_buffer) ec = {};
      if (ec) return self->Fail(ec);
      self->ReadBody();
    });
  }

  void Fail(const beast::error_code& ec) {
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      return Reply(http::status::request_header_fields_too_large, "Request Header Fields Too Large\n", false);
    }
    if (ec == http::error::body_limit) {
      return Reply(http::status::payload_too_large, "Request Entity Too Large\n", false);
    }
    if (IsHttpError(ec) && ec != http::error::end_of_stream && ec != http::error::partial_message) {
      return Reply(http::status::bad_request, "Bad Request\n", false);
    }
    Close();
  }

  void Respond() {
    const auto& request = parser_->get();
    const std::string_view target(request.target().data(), request.target().size());
    const bool found = target.substr(0, target.find('?')) == kPath;
    Reply(found ? http::status::ok : http::status::not_found, found ? server_.answer() : "404 page not found\n",
          request.keep_alive());
  }

  void Reply(http::status status, std::string body, bool keepAlive) {
    if (closed_) return;
    const bool head = parser_ && parser_->is_header_done() && parser_->get().method() == http::verb::head;
    reply_ = {};
    reply_.result(status);
    reply_.version(parser_ && parser_->is_header_done() ? parser_->get().version() : 11);
    reply_.set(http::field::content_type, kTextType);
    if (status != http::status::ok) reply_.set("X-Content-Type-Options", "nosniff");
    reply_.body() = std::move(body);
    reply_.keep_alive(keepAlive);
    reply_.prepare_payload();
    if (head) reply_.body().clear();  // the length stays, the bytes are not sent
    http::async_write(socket_, reply_, [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
      if (ec) return self->Close();
      if (keepAlive) return self->ReadRequest();
      self->Finish();
    });
  }

  // Ends the connection once the client has seen the reply: closing with its
  // unread bytes pending would reset the connection and could lose the reply.
  // What it still sends is dropped until it closes or the deadline passes.
  void Finish() {
    if (closed_) return;
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    socket_.async_read_some(asio::buffer(server_.scratch),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->Close();
                              self->Finish();
                            });
  }

  State& server_;
  tcp::socket socket_;
  asio::steady_timer deadline_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::buffer_body>> parser_;
  http::response<http::string_body> reply_;
  std::list<std::weak_ptr<Connection>>::iterator place_;
  bool closed_ = false;
};

// Closes the connections that have waited longest until there is room for one more.
void MakeRoom(State& server) {
  while (!server.open.empty() && server.open.size() >= server.limits.maxConnections) {
    if (auto oldest = server.open.front().lock()) {
      oldest->Close();
    } else {
      server.open.pop_front();
    }
  }
}

void Accept(State& server) {
  server.acceptor.async_accept([&server](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (ec) {
      server.acceptRetry.expires_after(kAcceptRetry);
      server.acceptRetry.async_wait([&server](beast::error_code waited) {
        if (!waited) Accept(server);
      });
      return;
    }
    MakeRoom(server);
    std::make_shared<Connection>(server, std::move(socket))->Begin();
    Accept(server);
  });
}

// Opens, binds and listens, or leaves the acceptor closed. The unspecified
// IPv6 address takes IPv4 connections too, as mapped addresses. Plain address
// reuse only: a second listener on the same port fails.
beast::error_code ListenOn(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
  beast::error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec && endpoint.address().is_v6() && endpoint.address().is_unspecified()) {
    acceptor.set_option(asio::ip::v6_only(false), ec);
  }
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    acceptor.close(ignored);
  }
  return ec;
}

// An empty host means every interface, IPv6 and IPv4 alike (IPv4 alone on a
// system without IPv6); a name is resolved and its first address taken.
beast::error_code Listen(tcp::acceptor& acceptor, const std::string& host, unsigned short port) {
  if (host.empty()) {
    const auto ec = ListenOn(acceptor, {tcp::v6(), port});
    return ec == asio::error::address_family_not_supported ? ListenOn(acceptor, {tcp::v4(), port}) : ec;
  }
  beast::error_code ec;
  tcp::resolver resolver(acceptor.get_executor());
  const auto found = resolver.resolve(host, std::to_string(port), ec);
  if (ec) return ec;
  return ListenOn(acceptor, found.begin()->endpoint());
}

}  // namespace

std::expected<std::unique_ptr<StatusServer>, std::string> StatusServer::Start(const std::string& host, int port,
                                                                              Answer answer, ServerLimits limits) {
  const std::string address = "listen tcp " + host + ":" + std::to_string(port) + ": ";
  if (port < 0 || port > 65535) return std::unexpected(address + "invalid port");
  auto state = std::make_unique<StatusServerState>();
  state->answer = std::move(answer);
  state->limits = limits;
  if (const auto ec = Listen(state->acceptor, host, static_cast<unsigned short>(port)); ec) {
    return std::unexpected(address + ec.message());
  }
  state->port = state->acceptor.local_endpoint().port();
  Accept(*state);
  state->thread = std::thread([&io = state->io] {
    try {
      io.run();
    } catch (const std::exception& e) {
      logging::CPrint(logging::kError, "start summary server fail", {{"error", std::string(e.what())}});
    }
  });
  return std::unique_ptr<StatusServer>(new StatusServer(std::move(state)));
}

StatusServer::StatusServer(std::unique_ptr<StatusServerState> state) : state_(std::move(state)) {}

StatusServer::~StatusServer() {
  state_->io.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

int StatusServer::port() const { return state_->port; }

}  // namespace client::summary
