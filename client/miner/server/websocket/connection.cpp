/*
 * Implements dialing and connected WebSocket streams on one io_context, which a thread owned by
 * Dialer::Impl runs. Dial parses the address and fixes one deadline from the handshake budget.
 * Open then resolves, connects, sets keep-alive and tunnels through a proxy when ProxyFor names
 * one. Upgrade, or Secure first for "wss", performs the TLS and WebSocket handshakes. Each step is
 * posted to the network thread through Await and records the resolver or stream in progress, so
 * Abandon, also run on that thread, can cancel or close it. The resulting StreamConnection serves
 * blocking reads and writes, with a timer that bounds writes.
 */
#include "miner/server/websocket/connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <atomic>
#include <future>
#include <optional>
#include <thread>

#include "miner/server/websocket/await.h"
#include "miner/server/websocket/proxy.h"

namespace client::miner::server::websocket {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;

using Clock = std::chrono::steady_clock;

// TCP keep-alive: the first probe after this much quiet, then one every
// interval; the connection fails after that many unanswered probes.
constexpr int kKeepAliveIdleSeconds = 30;
constexpr int kKeepAliveIntervalSeconds = 10;
constexpr int kKeepAliveProbes = 3;

// Sets the portable keep-alive flag, then the TCP probe options through the raw descriptor. With
// 30, 10 and 3, a silent peer fails after about 30 + 3 × 10 = 60 s. Any option that cannot be set
// fails the whole dial.
std::expected<void, std::string> KeepAlive(tcp::socket& socket) {
  beast::error_code ec;
  socket.set_option(asio::socket_base::keep_alive(true), ec);
  const auto set = [&socket](int option, int value) {
    return ::setsockopt(socket.native_handle(), IPPROTO_TCP, option, &value, sizeof value) == 0;
  };
  if (ec || !set(TCP_KEEPIDLE, kKeepAliveIdleSeconds) || !set(TCP_KEEPINTVL, kKeepAliveIntervalSeconds) ||
      !set(TCP_KEEPCNT, kKeepAliveProbes)) {
    return std::unexpected("dial: cannot set TCP keep-alive");
  }
  return {};
}

template <class Stream>
class StreamConnection : public Connection, public std::enable_shared_from_this<StreamConnection<Stream>> {
 public:
  StreamConnection(asio::io_context& io, Stream stream, std::chrono::milliseconds writeLimit)
      : io_(io), ws_(std::move(stream)), writeLimit_(writeLimit), writeTimer_(io) {
    // Ping, pong and close frames refresh the arrival time through this callback, which runs on
    // the network thread during a pending read.
    ws_.control_callback([this](ws::frame_type, beast::string_view) { Arrived(); });
  }

  // Read straight into the vector handed on, without a copy.
  std::expected<std::vector<std::uint8_t>, std::string> Read() override {
    // The buffer refers to this local vector; it stays valid because Await blocks until the read
    // has completed.
    std::vector<std::uint8_t> message;
    auto buffer = asio::dynamic_buffer(message);
    const auto ec = Await(io_, [&](auto done) { ws_.async_read(buffer, done); });
    if (ec) return std::unexpected(ec.message());
    // Only a successful read counts as an arrival. This store runs on the reader's thread, which
    // is why lastArrival_ is atomic.
    Arrived();
    return message;
  }

  std::expected<void, std::string> Write(std::span<const std::uint8_t> message) override {
    return Bounded([&](auto done) {
      // Set on the network thread inside the operation, so every message from Write goes out as a
      // binary frame.
      ws_.binary(true);
      ws_.async_write(asio::buffer(message.data(), message.size()), done);
    });
  }

  std::expected<void, std::string> Ping() override {
    return Bounded([&](auto done) { ws_.async_ping({}, done); });
  }

  // lastArrival_ holds raw steady-clock ticks so that it fits in an atomic and can be read from
  // any thread.
  Clock::duration Silence() const override { return Clock::now() - Clock::time_point(Clock::duration(lastArrival_)); }

  void Close() override {
    // The shared pointer keeps the connection alive until the posted shutdown runs; the caller
    // does not wait for it.
    asio::post(io_, [self = this->shared_from_this()] { self->Shut(); });
  }

 private:
  void Arrived() { lastArrival_ = Clock::now().time_since_epoch().count(); }

  // Network thread only.
  void Shut() {
    beast::error_code ignored;
    // Shutdown errors are ignored because the socket is closed next in any case; closing makes
    // pending operations complete with an error.
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
  }

  // Runs one operation of the writer's; when it has not completed within the
  // write limit, the connection is shut, which ends it. A timer that fires
  // as its write completes finds another write pending, or none, and does
  // nothing.
  template <class Start>
  std::expected<void, std::string> Bounded(Start&& start) {
    const auto ec = Await(io_, [&](auto done) {
      // The counter is pre-incremented, so a real write is never 0, the value that marks none
      // pending.
      const std::uint64_t write = ++writes_;
      pendingWrite_ = write;
      writeTimedOut_ = false;
      writeTimer_.expires_after(writeLimit_);
      writeTimer_.async_wait([self = this->shared_from_this(), write](beast::error_code e) {
        // An error here means the completion below cancelled the wait. A mismatched number means
        // this timer belongs to a write that already finished.
        if (e || self->pendingWrite_ != write) return;
        self->writeTimedOut_ = true;
        self->Shut();
      });
      start([this, done](beast::error_code e, auto&&...) {
        pendingWrite_ = 0;
        writeTimer_.cancel();
        // A write that failed because the timer shut the socket reports a timeout instead of the
        // socket error. For example, with a 5000 ms limit the caller gets "not written within 5000
        // ms, connection closed".
        done(writeTimedOut_ ? beast::error_code(beast::error::timeout) : e);
      });
    });
    if (ec == beast::error::timeout) {
      return std::unexpected("not written within " + std::to_string(writeLimit_.count()) + " ms, connection closed");
    }
    if (ec) return std::unexpected(ec.message());
    return {};
  }

  asio::io_context& io_;
  Stream ws_;
  std::atomic<Clock::rep> lastArrival_{Clock::now().time_since_epoch().count()};
  const std::chrono::milliseconds writeLimit_;
  // The writer's operations, counted, and the one pending (0: none); network
  // thread only.
  asio::steady_timer writeTimer_;
  std::uint64_t writes_ = 0;
  std::uint64_t pendingWrite_ = 0;
  bool writeTimedOut_ = false;
};

// The peer must be `name`: an address is checked against the certificate's
// addresses and sent without SNI, a host name is checked and sent as SNI.
bool ExpectPeer(SSL* handle, const std::string& name) {
  // A successful make_address means the name is a literal IP, which the certificate must then
  // contain. For a host name, both SNI and host-name verification are set, and either failing
  // returns false.
  beast::error_code ec;
  asio::ip::make_address(name, ec);
  if (!ec) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), name.c_str()) == 1;
  return SSL_set_tlsext_host_name(handle, name.c_str()) == 1 && SSL_set1_host(handle, name.c_str()) == 1;
}

std::string Failure(std::string_view step, const beast::error_code& ec) {
  return std::string(step) + ": " + ec.message();
}

}  // namespace

struct Dialer::Impl {
  Impl(std::chrono::milliseconds budget, std::size_t readLimit, std::chrono::milliseconds writeLimit)
      : budget(budget),
        readLimit(readLimit),
        writeLimit(writeLimit),
        work(asio::make_work_guard(io)),
        thread([this] { io.run(); }) {
    // The default context trusts the system's root store and requires the peer's certificate to
    // verify.
    defaultTls.set_default_verify_paths();
    defaultTls.set_verify_mode(ssl::verify_peer);
  }
  // Every connection is closed and idle by now, so the thread runs dry.
  ~Impl() {
    // Releasing the guard lets run() return once the queued handlers are done, including any
    // posted Abandon or Close; join waits for that.
    work.reset();
    thread.join();
  }

  // TCP to the target's host or the proxy, and the proxy's tunnel.
  std::expected<beast::tcp_stream, std::string> Open(const Url& target) {
    // An error from ProxyFor fails the dial. An empty inner value means no proxy, so the target is
    // the first hop.
    auto proxy = ProxyFor(target);
    if (!proxy) return std::unexpected(proxy.error());
    const Url& hop = *proxy ? **proxy : target;
    tcp::resolver resolver(io);
    tcp::resolver::results_type endpoints;
    const std::string port = hop.PortOrDefault();
    auto ec = Await(io, [&](auto done) {
      // Checked on the network thread, so it is ordered with Abandon's post.
      if (abandoned) return done(asio::error::operation_aborted);
      // resolving points at this local resolver only while the lookup runs; the handler clears it
      // before done, so the pointer never outlives the resolver.
      resolving = &resolver;
      resolver.async_resolve(hop.host, port, [&, done](beast::error_code e, tcp::resolver::results_type found) {
        resolving = nullptr;
        endpoints = std::move(found);
        done(e);
      });
    });
    if (ec) return std::unexpected(Failure("dial", ec));
    beast::tcp_stream stream(io);
    ec = Step(stream, [&](auto done) {
      // The deadline set here stays on the stream through the proxy, TLS and WebSocket steps until
      // Upgrade clears it. A 10 s budget therefore covers the connect and all the handshakes
      // together.
      stream.expires_at(deadline);
      stream.async_connect(endpoints, done);
    });
    if (ec) return std::unexpected(Failure("dial", ec));
    if (auto kept = KeepAlive(stream.socket()); !kept) return std::unexpected(kept.error());
    if (*proxy) {
      if (auto tunnel = Tunnel(stream, **proxy, target); !tunnel) return std::unexpected(tunnel.error());
    }
    return stream;
  }

  // HTTP CONNECT to the target through the proxy.
  std::expected<void, std::string> Tunnel(beast::tcp_stream& stream, const Url& proxy, const Url& target) {
    // The request target is host:port and the version is 11, meaning HTTP/1.1.
    http::request<http::empty_body> request(http::verb::connect, target.HostPort(), 11);
    request.set(http::field::host, target.HostPort());
    // Credentials are sent only when the proxy URL carries a user.
    if (proxy.user) request.set(http::field::proxy_authorization, BasicAuthorization(proxy));
    auto ec = Step(stream, [&](auto done) { http::async_write(stream, request, done); });
    if (ec) return std::unexpected(Failure("proxy", ec));
    beast::flat_buffer buffer;
    http::response_parser<http::empty_body> parser;
    parser.skip(true);  // the answer to CONNECT has no body
    ec = Step(stream, [&](auto done) { http::async_read_header(stream, buffer, parser, done); });
    if (ec) return std::unexpected(Failure("proxy", ec));
    const auto& response = parser.get();
    // Any status other than 200 fails with the proxy's reason phrase; a 407, for example, gives
    // "proxy: " followed by that reason text.
    if (response.result() != http::status::ok) {
      return std::unexpected("proxy: " + std::string(response.reason()));
    }
    return {};
  }

  // One step of the dial on `stream`, run where Abandon can close the stream
  // under it; once the dial is abandoned, the next step fails at once.
  template <class Start>
  beast::error_code Step(beast::tcp_stream& stream, Start&& start) {
    return Await(io, [&](auto done) {
      // Once Abandon has run, every later step fails here without starting.
      if (abandoned) return done(asio::error::operation_aborted);
      dialing = &stream;
      start([this, done](beast::error_code ec, auto&&...) {
        // Cleared before done, so Abandon sees the stream only while one of its steps is pending.
        dialing = nullptr;
        done(ec);
      });
    });
  }

  template <class Next>
  std::expected<std::shared_ptr<Connection>, std::string> Upgrade(Next next, const Url& url, const Headers& headers) {
    using Stream = ws::stream<Next>;
    Stream stream(std::move(next));
    // A message above readLimit bytes fails the read.
    stream.read_message_max(readLimit);
    // User-Agent replaces the default value, while other headers are inserted, so repeated names
    // are all sent.
    stream.set_option(ws::stream_base::decorator([&headers](ws::request_type& request) {
      for (const auto& [name, value] : headers) {
        if (beast::iequals(name, "User-Agent")) {
          request.set(http::field::user_agent, value);
        } else {
          request.insert(name, value);
        }
      }
    }));
    // The lowest tcp_stream is registered, so Abandon closes the socket under TLS as well.
    const auto ec = Step(beast::get_lowest_layer(stream),
                         [&](auto done) { stream.async_handshake(url.HostPort(), url.Target(), done); });
    if (ec) return std::unexpected(Failure("handshake", ec));
    // Clears the dial deadline; without this, the open connection would time out once the budget
    // ran out.
    beast::get_lowest_layer(stream).expires_never();
    return std::make_shared<StreamConnection<Stream>>(io, std::move(stream), writeLimit);
  }

  std::expected<std::shared_ptr<Connection>, std::string> Secure(beast::tcp_stream stream, const Url& url,
                                                                 const Headers& headers, bool poolIdentity) {
    // The pinned context is used only when asked for and loaded. The name checked is then the
    // profile's server name instead of the URL's host.
    const bool pinned = poolIdentity && poolTls.has_value();
    const std::string name = pinned ? serverName : url.host;
    beast::ssl_stream<beast::tcp_stream> tls(std::move(stream), pinned ? *poolTls : defaultTls);
    if (!ExpectPeer(tls.native_handle(), name)) return std::unexpected("tls: cannot set the server name");
    const auto ec =
        Step(beast::get_lowest_layer(tls), [&](auto done) { tls.async_handshake(ssl::stream_base::client, done); });
    if (ec) return std::unexpected(Failure("tls", ec));
    // The WebSocket handshake then runs over the established TLS stream.
    return Upgrade(std::move(tls), url, headers);
  }

  const std::chrono::milliseconds budget;
  const std::size_t readLimit;
  const std::chrono::milliseconds writeLimit;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  ssl::context defaultTls{ssl::context::tls_client};
  std::optional<ssl::context> poolTls;
  std::string serverName;
  std::chrono::steady_clock::time_point deadline;  // of the dial in progress
  // The network thread's own: set by Abandon, and what the dial in progress
  // waits on.
  bool abandoned = false;
  tcp::resolver* resolving = nullptr;
  beast::tcp_stream* dialing = nullptr;
  std::thread thread;  // last: runs once the rest is ready
};

Dialer::Dialer(std::chrono::milliseconds handshakeBudget, std::size_t readLimit, std::chrono::milliseconds writeLimit)
    : impl_(std::make_unique<Impl>(handshakeBudget, readLimit, writeLimit)) {}

Dialer::~Dialer() = default;

std::expected<void, std::string> Dialer::LoadIdentity(const PoolProfile& profile) {
  // A fresh context without system roots makes the pool authority the only anchor. A failure
  // returns before the existing identity is touched.
  ssl::context context(ssl::context::tls_client);
  beast::error_code ec;
  const auto pem = [](const std::string& text) { return asio::buffer(text.data(), text.size()); };
  // Each load runs only if the previous one succeeded, so ec reports the first failure.
  context.add_certificate_authority(pem(profile.caCert), ec);
  if (!ec) context.use_certificate_chain(pem(profile.clientCert), ec);
  if (!ec) context.use_private_key(pem(profile.clientKey), ssl::context::pem, ec);
  if (ec) return std::unexpected(ec.message());
  context.set_verify_mode(ssl::verify_peer);
  // The operator's authority may sign with SHA-1, which the default security
  // level refuses; the level is lowered for the pool's own trust anchor only.
  SSL_CTX_set_security_level(context.native_handle(), 0);
  // Replaces any identity loaded earlier.
  impl_->poolTls.emplace(std::move(context));
  impl_->serverName = profile.serverName;
  return {};
}

std::expected<std::shared_ptr<Connection>, std::string> Dialer::Dial(const std::string& text, const Headers& headers,
                                                                     bool poolIdentity) {
  auto url = ParseAddress(text);
  if (!url) return std::unexpected(url.error());
  if (url->scheme != "ws" && url->scheme != "wss") return std::unexpected("bad scheme: " + url->scheme);
  // Fixed before Open, so every step of this dial shares one budget.
  impl_->deadline = std::chrono::steady_clock::now() + impl_->budget;
  auto stream = impl_->Open(*url);
  if (!stream) return std::unexpected(stream.error());
  if (url->scheme == "ws") return impl_->Upgrade(std::move(*stream), *url, headers);
  return impl_->Secure(std::move(*stream), *url, headers, poolIdentity);
}

void Dialer::Abandon() {
  // Runs on the network thread, where the flags and pointers are used. The raw pointer is valid
  // because ~Impl joins only after posted handlers have run.
  asio::post(impl_->io, [impl = impl_.get()] {
    impl->abandoned = true;
    if (impl->resolving) impl->resolving->cancel();
    if (impl->dialing) impl->dialing->close();
  });
}

}  // namespace client::miner::server::websocket
