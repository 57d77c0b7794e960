#pragma once
// An HTTP CONNECT proxy on loopback for the pool connection's tests. It
// records each request's target and "Proxy-Authorization" and tunnels every
// target, whatever its host, to 127.0.0.1 at the target's port, so that a
// made-up host name shows that the client left the lookup to the proxy.

#include <sys/socket.h>

#include <array>
#include <istream>
#include <boost/asio.hpp>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class ConnectProxy {
 public:
  struct Seen {
    std::string target;
    std::string authorization;
  };

  ConnectProxy() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~ConnectProxy() {
    // Shutting the listening socket down wakes the blocked accept.
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    thread_.join();
    for (auto& tunnel : tunnels_) tunnel.join();
  }

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  std::vector<Seen> Requests() {
    std::lock_guard hold(mu_);
    return seen_;
  }

 private:
  using tcp = boost::asio::ip::tcp;

  void Serve() {
    for (;;) {
      boost::system::error_code ec;
      auto client = std::make_shared<tcp::socket>(io_);
      acceptor_.accept(*client, ec);
      if (ec) return;
      tunnels_.emplace_back([this, client] { Tunnel(client); });
    }
  }

  void Tunnel(std::shared_ptr<tcp::socket> client) {
    boost::asio::streambuf buffer;
    boost::system::error_code ec;
    boost::asio::read_until(*client, buffer, "\r\n\r\n", ec);
    if (ec) return;
    // "CONNECT host:port HTTP/1.1", then the header lines.
    std::istream head(&buffer);
    std::string method, target, line, authorization;
    head >> method >> target;
    while (std::getline(head, line)) {
      if (line.starts_with("Proxy-Authorization: ")) authorization = line.substr(21, line.find('\r') - 21);
    }
    {
      std::lock_guard hold(mu_);
      seen_.push_back({target, authorization});
    }
    auto upstream = std::make_shared<tcp::socket>(io_);
    const auto port = static_cast<std::uint16_t>(std::stoi(target.substr(target.rfind(':') + 1)));
    upstream->connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
    const std::string answer = ec ? "HTTP/1.1 502 Bad Gateway\r\n\r\n" : "HTTP/1.1 200 Connection established\r\n\r\n";
    boost::asio::write(*client, boost::asio::buffer(answer), ec);
    if (ec || answer[9] != '2') return;
    std::thread back([client, upstream] { Pump(*upstream, *client); });
    Pump(*client, *upstream);
    back.join();
  }

  static void Pump(tcp::socket& from, tcp::socket& to) {
    std::array<char, 16384> chunk;
    boost::system::error_code ec;
    for (;;) {
      const std::size_t n = from.read_some(boost::asio::buffer(chunk), ec);
      if (ec || !boost::asio::write(to, boost::asio::buffer(chunk.data(), n), ec) || ec) break;
    }
    to.shutdown(tcp::socket::shutdown_both, ec);
  }

  boost::asio::io_context io_;
  tcp::acceptor acceptor_;
  std::mutex mu_;
  std::vector<Seen> seen_;
  std::vector<std::thread> tunnels_;  // touched by the serving thread, then the destructor
  std::thread thread_;
};

}  // namespace test_support
