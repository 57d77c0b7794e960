#include <random>

#include "logging/limited.h"
#include "miner/server/websocket/server.h"

namespace client::miner::server::websocket {
namespace {

std::uint32_t RandomRequestId() {
  static std::mutex mu;
  static std::mt19937 random{std::random_device{}()};
  std::lock_guard hold(mu);
  return std::uniform_int_distribution<std::uint32_t>(0, 0x7fffffff)(random);
}

}  // namespace

std::expected<entity::BinaryMessage, std::string> Server::Request(std::span<const std::uint8_t> message,
                                                                  std::int32_t coin,
                                                                  const std::function<void()>& waiting) {
  if (!sendQueue_) return std::unexpected("send queue is null");
  const std::uint32_t id = RandomRequestId();
  const auto frame =
      entity::NewBinaryMessageWrite(service::Request, entity::PlatformInt{coin}, entity::PlatformInt{id}, message);
  const auto bytes = frame.Bytes();
  auto sentOn = std::make_shared<SentOn>();
  const auto ticket = wait_.Register(id);
  // Waiting from here on: a shutdown gives the request its grace, though the
  // push may still wait for room behind a write the pool does not take.
  if (waiting) waiting();
  sendQueue_->Push(RequestFrame{.id = id, .frame = Frame(bytes.begin(), bytes.end()), .sentOn = sentOn});
  auto reply = wait_.Await(ticket, settings_.requestTimeout);
  if (!reply) {
    CloseIfUnanswered(sentOn->Get());
    return std::unexpected("request timed out");
  }
  if (!reply->Success) return std::unexpected(reply->Message);
  return std::move(*reply->Data);
}

void Server::ProcessReply(Answer answer) {
  unanswered_.Replied();
  if (!wait_.Waiting(answer.id)) return;
  if (answer.unreadableFailure) logging::CPrintLimited(logging::kError, kWrongMessageType);
  wait_.Deliver(answer.id, std::move(answer.reply));
}

}  // namespace client::miner::server::websocket
