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
                                                                  const std::function<void()>& queued) {
  if (!sendQueue_) return std::unexpected("send queue is null");
  const std::uint32_t id = RandomRequestId();
  const auto frame =
      entity::NewBinaryMessageWrite(service::Request, entity::PlatformInt{coin}, entity::PlatformInt{id}, message);
  const auto ticket = wait_.Register(id);
  const auto bytes = frame.Bytes();
  sendQueue_->Push(RequestFrame{.id = id, .frame = Frame(bytes.begin(), bytes.end())});
  if (queued) queued();
  auto reply = wait_.Await(ticket, settings_.requestTimeout);
  if (!reply) return std::unexpected("request timed out");
  if (!reply->Success) return std::unexpected(reply->Message);
  return std::move(*reply->Data);
}

void Server::ProcessReply(Answer answer) {
  if (!wait_.Waiting(answer.id)) return;
  if (answer.unreadableFailure) logging::CPrintLimited(logging::kError, kWrongMessageType);
  wait_.Deliver(answer.id, std::move(answer.reply));
}

}  // namespace client::miner::server::websocket
