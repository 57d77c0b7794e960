#pragma once
// The pool server facade: stands between the miner wrapper and the pool
// connection. It owns the line manager and follows its current line every
// 1000 ms, creates the WebSocket client once a "ws" line is current and has
// it reconnect when the line changes, holds the proxy information that
// becomes the handshake headers and the login params, and moves to the next
// line after two failed dials in a row. Jobs, logins and binary messages
// from the connection reach the callbacks that the miner wrapper sets, as
// the connection decoded them; a callback that is not set drops them.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/shared_config.h"
#include "constDef/build.h"
#include "entity/binary_message.h"
#include "miner/server/basic/basic.h"
#include "miner/server/line/manager.h"
#include "miner/server/websocket/server.h"
#include "utils/start_time.h"
#include "utils/value.h"

namespace client::miner::server {

template <class Event>
using Callback = std::function<void(Event)>;

// The status interval while there is no line, in milliseconds.
inline constexpr std::int64_t kDefaultStatusInterval = 60000;

struct ServerOptions {
  // The shared configuration; the line manager follows its changes.
  std::shared_ptr<const config::SharedConfig> config;
  // The configured line-list address; empty: the built-in hosts.
  std::string lineUrl;
  std::string chainName = std::string(constDef::kCoin);
  std::string linePath = "nock";
  // The protocol tag: the line manager's pool name and part of the
  // "User-Agent".
  std::string poolProtocol;
  // A manager to follow in place of a new one on the line-list service.
  std::shared_ptr<line::Manager> lineManager;
  std::chrono::milliseconds linePeriod{1000};
  // For the WebSocket client; its relay address comes from config.
  websocket::Settings connection;
};

class Server : public basic::Wrapper, public std::enable_shared_from_this<Server> {
 public:
  // Builds the facade and starts its line timer; creates no connection.
  static std::shared_ptr<Server> NewServer(ServerOptions options);
  ~Server() override;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void SetNewMiningInfoFn(Callback<basic::Job> fn);
  void SetLoginSuccessFn(Callback<basic::Login> fn);
  void SetBinaryMessageFn(Callback<basic::Binary> fn);

  // Takes the map (not a copy: the caller hands it over) when it is the
  // first or its "Gantryname" or "X-Account" changed, adds the login
  // entries and reconnects; other changes are ignored.
  void SetProxyInfo(utils::Map info);
  void SetLineUrl(std::string url);
  // The current line's status interval, 60,000 while there is no line.
  std::int64_t GetStatusInterval() const;

  // Forwarded to the connection; dropped while there is none.
  void Status(const utils::Map& first, const utils::Map& second);
  void Submit(const utils::Map& first, const utils::Map& second);
  void SubmitProof(std::vector<std::uint8_t> message);
  void SendBinary(std::vector<std::uint8_t> message);
  // "server is null" while there is no connection.
  std::expected<entity::BinaryMessage, std::string> Request(std::span<const std::uint8_t> message, std::int32_t coin,
                                                            const std::function<void()>& waiting);
  // Stops following the line, stops the line manager (abandoning a list
  // fetch in progress) and ends the connection for good: the requests in
  // flight have the connection's shutdown grace to be answered, and nothing
  // dials again. Proxy information and lines that come later change nothing.
  void Close();

  // basic::Wrapper
  void BinaryMessage(basic::Binary message) override;
  utils::Map GetProxyInfo() override;
  std::shared_ptr<const line::Line> Line() override;
  void LoginSuccess(basic::Login login) override;
  void MiningInfo(basic::Job job) override;
  void NetWorkInfo(bool connected) override;

  // One tick of the line timer: follows a new current line once proxy
  // information exists.
  void UpdateLine();

 private:
  explicit Server(ServerOptions options);
  void InitServer();
  std::shared_ptr<websocket::Server> Connection() const;
  // Calls the callback, copied under the lock, unless it is not set.
  template <class Event>
  void Deliver(const Callback<Event>& fn, Event event) const;

  ServerOptions options_;
  std::shared_ptr<line::Manager> lineManager_;
  mutable std::mutex mu_;  // guards every field below
  Callback<basic::Job> miningInfoFn_;
  Callback<basic::Login> loginSuccessFn_;
  Callback<basic::Binary> binaryMessageFn_;
  int networkError_ = 0;
  std::shared_ptr<const line::Line> line_;
  std::optional<utils::StopSignal> exitSignal_;
  bool closed_ = false;  // set by Close
  utils::Map proxyInfo_;
  std::shared_ptr<websocket::Server> server_;
};

}  // namespace client::miner::server
