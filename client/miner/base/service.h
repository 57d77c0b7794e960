#pragma once
// What the miner wrapper offers a coin's miner: the way to the pool and the
// status report.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>

#include "constDef/coin_name.h"
#include "entity/binary_message.h"
#include "miner/base/types.h"
#include "miner/server/line/line.h"
#include "utils/value.h"

namespace client::miner::base {

class Service {
 public:
  virtual ~Service() = default;

  virtual std::uint32_t GetUid() = 0;
  virtual std::int64_t GetUploadPubKeyInterval() = 0;
  // The current pool line, or nullptr.
  virtual std::shared_ptr<const server::line::Line> Line() = 0;
  // A binary request enclosing the message, which starts at its type field;
  // blocks until the reply or its time-out. `waiting` runs on the calling
  // thread once the request waits for its reply: from then on, a shutdown of
  // the connection gives it its grace. A request refused at once may return
  // without running it.
  virtual std::expected<entity::BinaryMessage, Error> Request(std::span<const std::uint8_t> bytes,
                                                              constDef::CoinName coin,
                                                              const std::function<void()>& waiting) = 0;
  virtual void SendBinary(std::span<const std::uint8_t> bytes) = 0;
  virtual void Status(utils::Map fields) = 0;
  virtual std::int64_t StatusInterval() = 0;
  virtual void Stop() = 0;
  virtual void Submit(utils::Map fields) = 0;
  virtual void SubmitProof(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace client::miner::base
