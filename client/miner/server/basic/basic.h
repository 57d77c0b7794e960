#pragma once
// The two interfaces between the pool connection and the facade that owns
// it: the connection calls the Wrapper for its line, its headers and with
// what the pool sends for the miner, decoded; the facade drives the
// connection through the Server interface.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "entity/binary_message.h"
#include "miner/server/basic/event.h"
#include "miner/server/line/line.h"
#include "utils/value.h"

namespace client::miner::server::basic {

// The connection calls the three message slots on its read loop, one message
// at a time, each message once.
class Wrapper {
 public:
  virtual ~Wrapper() = default;
  // A binary message of a type the connection does not handle itself.
  virtual void BinaryMessage(Binary message) = 0;
  // The handshake headers and the login params.
  virtual utils::Map GetProxyInfo() = 0;
  // The current line, or nullptr.
  virtual std::shared_ptr<const line::Line> Line() = 0;
  virtual void LoginSuccess(Login login) = 0;
  virtual void MiningInfo(Job job) = 0;
  // The outcome of every dial.
  virtual void NetWorkInfo(bool connected) = 0;
};

class Server {
 public:
  virtual ~Server() = default;
  // Drops the current connection; the next check reconnects.
  virtual void Close() = 0;
  // Sends a binary request enclosing the message (from its type field on,
  // without a magic) and waits for its reply's data, or gives the error text.
  // A request made while there is no connection goes out on the next one.
  // `waiting` runs on the calling thread once the request waits for its reply.
  virtual std::expected<entity::BinaryMessage, std::string> Request(std::span<const std::uint8_t> message,
                                                                    std::int32_t coin,
                                                                    const std::function<void()>& waiting) = 0;
  // Queues {"method": method, "params": the union of the maps}; entries of
  // `first` win.
  virtual void Send(const std::string& method, const utils::Map& first, const utils::Map& second) = 0;
  // Queues a complete binary message.
  virtual void SendBinary(std::vector<std::uint8_t> message) = 0;
};

}  // namespace client::miner::server::basic
