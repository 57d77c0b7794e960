/*
 * Builds and reads little-endian binary messages in one byte buffer. A writer starts with the
 * magic word and appends fixed-width integers and length-prefixed byte strings; a reader is made
 * from received bytes and takes the same fields back, in the same order, from position_. A short
 * read moves the position to the end, so later reads also come up short: integer reads then return
 * 0 and byte reads of nonzero length kEof. Length prefixes are 32-bit, or 16-bit for the short
 * form.
 */
#include "entity/binary_message.h"

#include <google/protobuf/message_lite.h>

#include <limits>

namespace client::entity {

std::string_view ErrorText(CodecError error) {
  switch (error) {
    case CodecError::kEof: return "EOF";
    case CodecError::kExceedsLimit: return "exceeds the maximum byte limit";
    case CodecError::kShortTooLong: return "short byte string of 65536 bytes or more";
    case CodecError::kEncodeFailed: return "cannot encode protocol buffers message";
    case CodecError::kDecodeFailed: return "cannot parse invalid wire-format data";
  }
  return "unknown error";
}

BinaryMessage::BinaryMessage() { WriteUInt(kMagic); }

// An empty buffer with no magic word in front.
BinaryMessage BinaryMessage::Enclosed() { return Reader({}); }

BinaryMessage BinaryMessage::Reader(std::vector<std::uint8_t> bytes) {
  BinaryMessage message;
  // Replaces the buffer the constructor began with the magic word, so reading starts at the
  // received bytes' first byte and the caller reads any magic word itself.
  message.buffer_ = std::move(bytes);
  return message;
}

void BinaryMessage::Reset() {
  buffer_.clear();
  position_ = 0;
  // Writes the magic word again so a reset message starts like a new one.
  WriteUInt(kMagic);
}

template <class Int>
void BinaryMessage::Append(Int value) {
  for (std::size_t i = 0; i < sizeof(Int); ++i) {
    // Least significant byte first: WriteUint16(0x0102) appends 02 then 01.
    buffer_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

template <class Int>
Int BinaryMessage::Take() {
  std::size_t left = buffer_.size() - position_;
  if (left < sizeof(Int)) {
    // A partial value is not read: the remaining bytes are skipped and 0 comes back.
    position_ = buffer_.size();
    return 0;
  }
  Int value = 0;
  for (std::size_t i = 0; i < sizeof(Int); ++i) {
    // The inner cast widens the byte before shifting, so for uint64 shifts of up to 56 bits keep
    // every byte.
    value |= static_cast<Int>(static_cast<Int>(buffer_[position_ + i]) << (8 * i));
  }
  position_ += sizeof(Int);
  return value;
}

void BinaryMessage::WriteUInt(std::uint32_t value) { Append(value); }
void BinaryMessage::WriteUint16(std::uint16_t value) { Append(value); }
void BinaryMessage::WriteUint8(std::uint8_t value) { Append(value); }
void BinaryMessage::WriteBool(bool value) { Append<std::uint8_t>(value ? 1 : 0); }
void BinaryMessage::WriteUInt64(std::uint64_t value) { Append(value); }

void BinaryMessage::Write(std::span<const std::uint8_t> bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void BinaryMessage::WriteBytes(std::span<const std::uint8_t> bytes) {
  WriteUInt(static_cast<std::uint32_t>(bytes.size()));
  Write(bytes);
}

std::expected<void, CodecError> BinaryMessage::WriteBytesShort(std::span<const std::uint8_t> bytes) {
  // The 16-bit prefix holds at most 65535, so 65536 bytes or more are refused before anything is
  // written.
  if (bytes.size() > std::numeric_limits<std::uint16_t>::max()) return std::unexpected(CodecError::kShortTooLong);
  WriteUint16(static_cast<std::uint16_t>(bytes.size()));
  Write(bytes);
  return {};
}

void BinaryMessage::WriteString(std::string_view text) {
  WriteBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::expected<void, CodecError> BinaryMessage::WriteProtoMessage(const google::protobuf::MessageLite& message) {
  std::string encoded;
  if (!message.SerializeToString(&encoded)) return std::unexpected(CodecError::kEncodeFailed);
  WriteString(encoded);
  return {};
}

// The unread part; for a message being written this is the whole buffer from the magic word on.
std::span<const std::uint8_t> BinaryMessage::Bytes() const { return std::span(buffer_).subspan(position_); }

std::expected<std::span<const std::uint8_t>, CodecError> BinaryMessage::TakeSpan(std::size_t length) {
  std::size_t left = buffer_.size() - position_;
  if (left < length) {
    position_ = buffer_.size();
    return std::unexpected(CodecError::kEof);
  }
  // The span points into buffer_ and stays valid only until the buffer is next changed.
  const auto taken = std::span(buffer_).subspan(position_, length);
  position_ += length;
  return taken;
}

std::expected<std::vector<std::uint8_t>, CodecError> BinaryMessage::TakeBytes(std::size_t length) {
  const auto taken = TakeSpan(length);
  if (!taken) return std::unexpected(taken.error());
  return std::vector<std::uint8_t>(taken->begin(), taken->end());
}

std::expected<std::vector<std::uint8_t>, CodecError> BinaryMessage::Read(std::size_t n) { return TakeBytes(n); }

std::uint32_t BinaryMessage::ReadUInt() { return Take<std::uint32_t>(); }
std::uint16_t BinaryMessage::ReadUInt16() { return Take<std::uint16_t>(); }
std::uint8_t BinaryMessage::ReadUInt8() { return Take<std::uint8_t>(); }
// Only the byte 1 reads as true; 0 and any other byte read as false.
bool BinaryMessage::ReadBool() { return Take<std::uint8_t>() == 1; }
std::uint64_t BinaryMessage::ReadUInt64() { return Take<std::uint64_t>(); }

std::expected<std::uint32_t, CodecError> BinaryMessage::ReadLength() {
  const std::uint32_t length = ReadUInt();
  // The declared length is checked against kMaxBytes before any bytes are taken or copied.
  if (length > kMaxBytes) return std::unexpected(CodecError::kExceedsLimit);
  return length;
}

std::expected<std::vector<std::uint8_t>, CodecError> BinaryMessage::ReadBytes() {
  const auto length = ReadLength();
  if (!length) return std::unexpected(length.error());
  return TakeBytes(*length);
}

std::expected<std::vector<std::uint8_t>, CodecError> BinaryMessage::ReadBytesShort() { return TakeBytes(ReadUInt16()); }

std::expected<std::string, CodecError> BinaryMessage::ReadString() {
  auto bytes = ReadBytes();
  if (!bytes) return std::unexpected(bytes.error());
  return std::string(bytes->begin(), bytes->end());
}

// Parsed where the bytes lie, without a copy.
std::expected<void, CodecError> BinaryMessage::ReadProtoMessage(google::protobuf::MessageLite& message) {
  const auto length = ReadLength();
  if (!length) return std::unexpected(length.error());
  const auto bytes = TakeSpan(*length);
  if (!bytes) return std::unexpected(bytes.error());
  if (!message.ParseFromArray(bytes->data(), static_cast<int>(bytes->size()))) {
    return std::unexpected(CodecError::kDecodeFailed);
  }
  return {};
}

}  // namespace client::entity
