/*
 * Turns one received frame into an event. A frame that starts neither with the binary magic nor
 * with '{' is first deciphered in place with the receive key. A binary frame is decoded by its
 * type word into a job, a login, a request answer or a generic binary message. Any other frame is
 * parsed as depth-limited JSON and sorted by its "method", and unknown methods give an empty
 * Incoming rather than an error.
 */
#include "miner/server/websocket/incoming.h"

#include <nlohmann/json.hpp>

#include "miner/util/bitcode.h"
#include "utils/json_depth.h"
#include "utils/json_value.h"

namespace client::miner::server::websocket {
namespace {

// Deep enough for every message the pool sends; deeper text is refused
// before parsing, which recurses once per level.
constexpr std::size_t kMaxNesting = 32;

// Reads the first four bytes as a little-endian word; DecodeFrame has already ensured the frame is
// longer than 4 bytes.
bool StartsWithMagic(std::span<const std::uint8_t> frame) {
  const std::uint32_t first = std::uint32_t{frame[0]} | std::uint32_t{frame[1]} << 8 |
                              std::uint32_t{frame[2]} << 16 | std::uint32_t{frame[3]} << 24;
  return first == entity::BinaryMessage::kMagic;
}

std::vector<std::uint8_t> Rest(const entity::BinaryMessage& reader) {
  const auto rest = reader.Bytes();
  return {rest.begin(), rest.end()};
}

// A record that fails to parse gives its error text inside the Job instead of failing the frame.
std::expected<::nock::MiningInfo, std::string> ReadRecord(entity::BinaryMessage& reader) {
  ::nock::MiningInfo record;
  if (auto read = reader.ReadProtoMessage(record); !read) {
    return std::unexpected(std::string(entity::ErrorText(read.error())));
  }
  return record;
}

// The layout is an id, one status byte, then a failure string on 0, else a byte block. An
// unreadable string is flagged and replaced with kWrongMessageType, and an unreadable block is a
// failure with that message.
Answer ReadAnswer(entity::BinaryMessage& reader) {
  Answer answer;
  answer.id = reader.ReadUInt();
  Reply& reply = answer.reply;
  if (reader.ReadUInt8() == 0) {
    auto text = reader.ReadString();
    answer.unreadableFailure = !text;
    reply.Message = text ? std::move(*text) : std::string(kWrongMessageType);
  } else if (auto data = reader.ReadBytes()) {
    reply.Success = true;
    reply.Data = entity::BinaryMessage::Reader(std::move(*data));
  } else {
    reply.Message = kWrongMessageType;
  }
  return answer;
}

// A message with fewer than 4 bytes after the magic reads as type 0.
Event DecodeBinary(std::vector<std::uint8_t> frame) {
  auto reader = entity::BinaryMessage::Reader(std::move(frame));
  // Read only to move past it; the caller has already checked it.
  reader.ReadUInt();  // the magic
  const std::uint32_t type = reader.ReadUInt();
  switch (type) {
    case service::MiningInfo: return basic::Job{ReadRecord(reader)};
    case service::Login: return basic::Login{Rest(reader)};
    case service::Request: return ReadAnswer(reader);
    default: return basic::Binary{type, Rest(reader)};
  }
}

// A member of an object, or null.
nlohmann::json Member(const nlohmann::json& json, const char* key) {
  // A missing key or a non-object gives null, which equals no string, so the comparisons below are
  // false.
  return json.is_object() && json.contains(key) ? json[key] : nlohmann::json();
}

Event DecodeResult(const nlohmann::json& json) {
  // Checked in order, so a result with a job object is a job even when it also says "fail". The
  // job's contents are not decoded.
  if (Member(json, "job").is_object()) return basic::Job{};
  if (Member(json, "success") == "fail") return PoolFailure{utils::JsonToString(Member(json, "message"))};
  // Status 0 means accepted; status 3, for example, gives a rejected verdict.
  if (Member(json, "type") == "proof") return ProofVerdict{utils::JsonToInt64(Member(json, "status")) == 0};
  return std::monostate();
}

std::expected<Incoming, std::string> DecodeText(std::span<const std::uint8_t> frame) {
  const auto json =
      utils::ParseJsonWithin({reinterpret_cast<const char*>(frame.data()), frame.size()}, kMaxNesting);
  if (json.is_discarded()) return std::unexpected<std::string>("not JSON within the nesting limit");
  const auto method = Member(json, "method");
  if (method == "job") return Incoming{basic::Job{}};
  // The flag is true only when "proxy" is the JSON boolean true.
  if (method == "result") return Incoming{DecodeResult(json), Member(json, "proxy") == true};
  if (method == "redirect") return Incoming{Redirect{utils::JsonToString(Member(json, "url"))}};
  return Incoming{};
}

}  // namespace

std::expected<Incoming, std::string> DecodeFrame(std::vector<std::uint8_t> frame,
                                                 std::span<const std::uint8_t> receiveKey) {
  // Refused here so that the magic check never reads past a short frame.
  if (frame.size() <= 4) return std::unexpected<std::string>("a frame of 4 bytes or fewer");
  // Deciphering changes the frame in place, and the magic check below then runs on the result.
  if (!StartsWithMagic(frame) && frame[0] != '{') util::BitCodeC(frame, receiveKey);
  if (StartsWithMagic(frame)) return Incoming{DecodeBinary(std::move(frame))};
  // Everything that is not binary after deciphering, including a frame starting with '{', is
  // parsed as JSON text.
  return DecodeText(frame);
}

}  // namespace client::miner::server::websocket
