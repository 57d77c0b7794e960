#pragma once
// Binary messages of the pool protocol: the magic 0x10101010, a 32-bit message
// type and a body of little-endian integers, length-prefixed byte strings and
// texts, and Protocol Buffers messages as length-prefixed bytes. One type
// serves as writer (appending at the end) and reader (consuming from a read
// position). A body has no self-description: both ends agree on its items.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <google/protobuf/message_lite.h>

#include "message/type.pb.h"


namespace client::entity {

enum class CodecError {
  kEof,             // "EOF": fewer bytes left than the item needs
  kExceedsLimit,    // a byte-string length above kMaxBytes
  kShortTooLong,    // a short byte string of 65,536 bytes or more
  kEncodeFailed,    // a Protocol Buffers message that cannot be encoded
  kDecodeFailed,    // bytes that are not the requested Protocol Buffers message
};
std::string_view ErrorText(CodecError error);

class BinaryMessage {
 public:
  static constexpr std::uint32_t kMagic = service::Flag;
  static constexpr std::uint32_t kMaxBytes = 0x14000000;  // 335,544,320

  // A writer holding the magic alone.
  BinaryMessage();
  // A writer holding nothing: the message that a binary request encloses from
  // its type field on, inside the request frame's own magic.
  static BinaryMessage Enclosed();
  // A reader over received bytes, positioned at their first byte.
  static BinaryMessage Reader(std::vector<std::uint8_t> bytes);

  void Reset();
  void WriteUInt(std::uint32_t value);
  void WriteUint16(std::uint16_t value);
  void WriteUint8(std::uint8_t value);
  void WriteBool(bool value);
  void WriteUInt64(std::uint64_t value);
  void Write(std::span<const std::uint8_t> bytes);
  void WriteBytes(std::span<const std::uint8_t> bytes);
  // Refuses 65,536 bytes or more (the 16-bit length could not say so) and
  // appends nothing then.
  std::expected<void, CodecError> WriteBytesShort(std::span<const std::uint8_t> bytes);
  void WriteString(std::string_view text);
  // Appends the encoding as WriteBytes does; appends nothing on failure.
  std::expected<void, CodecError> WriteProtoMessage(const google::protobuf::MessageLite& message);

  // From the read position to the end: for a new writer, the whole message.
  std::span<const std::uint8_t> Bytes() const;

  // Exactly n bytes; when fewer are left they are consumed and the result is kEof.
  std::expected<std::vector<std::uint8_t>, CodecError> Read(std::size_t n);
  // Integers read 0 (and bools false) when too few bytes are left; what is
  // left is consumed.
  std::uint32_t ReadUInt();
  std::uint16_t ReadUInt16();
  std::uint8_t ReadUInt8();
  bool ReadBool();  // true only for the byte 1
  std::uint64_t ReadUInt64();
  // A 32-bit length L, then L bytes. A length field cut short counts as L = 0.
  std::expected<std::vector<std::uint8_t>, CodecError> ReadBytes();
  // As ReadBytes with a 16-bit length.
  std::expected<std::vector<std::uint8_t>, CodecError> ReadBytesShort();
  std::expected<std::string, CodecError> ReadString();
  std::expected<void, CodecError> ReadProtoMessage(google::protobuf::MessageLite& message);

 private:
  template <class Int>
  void Append(Int value);
  template <class Int>
  Int Take();
  // The next `length` bytes, in place; valid until the buffer changes.
  std::expected<std::span<const std::uint8_t>, CodecError> TakeSpan(std::size_t length);
  std::expected<std::vector<std::uint8_t>, CodecError> TakeBytes(std::size_t length);
  // A 32-bit length, refused above kMaxBytes.
  std::expected<std::uint32_t, CodecError> ReadLength();

  std::vector<std::uint8_t> buffer_;
  std::size_t position_ = 0;
};

// The platform's signed integer (64 bits wide) as the writer of a message
// takes it: 4 bytes, its low 32 bits. The coin code and the request id of a
// request frame are written in this kind.
struct PlatformInt {
  std::int64_t value;
};

namespace detail {

template <class T>
inline constexpr bool kIsByteString = std::is_convertible_v<const T&, std::span<const std::uint8_t>>;
template <class T>
inline constexpr bool kIsText = std::is_convertible_v<const T&, std::string_view>;

template <class T>
void WriteValue(BinaryMessage& message, const T& value) {
  if constexpr (std::is_same_v<T, service::MessageType>) {
    message.WriteUInt(static_cast<std::uint32_t>(value));
  } else if constexpr (std::is_same_v<T, PlatformInt>) {
    message.WriteUInt(static_cast<std::uint32_t>(value.value));
  } else if constexpr (kIsText<T>) {
    message.WriteString(value);
  } else if constexpr (kIsByteString<T>) {
    message.WriteBytes(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    message.WriteBool(value);
  } else if constexpr ((std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int8_t>)) {
    message.WriteUint8(static_cast<std::uint8_t>(value));
  } else if constexpr ((std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::int16_t>)) {
    message.WriteUint16(static_cast<std::uint16_t>(value));
  } else if constexpr ((std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::int32_t>)) {
    message.WriteUInt(static_cast<std::uint32_t>(value));
  } else if constexpr ((std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::int64_t>)) {
    message.WriteUInt64(static_cast<std::uint64_t>(value));
  } else if constexpr (std::is_base_of_v<google::protobuf::MessageLite, T>) {
    // Only a message beyond the 2 GiB encoding limit fails; it is left out.
    (void)message.WriteProtoMessage(value);
  } else {
    static_assert(!sizeof(T), "unknown type");
  }
}

template <class... Values>
BinaryMessage WriteValues(BinaryMessage message, const Values&... values) {
  (WriteValue(message, values), ...);
  return message;
}

}  // namespace detail

// A new message holding the magic followed by each value, encoded by its kind:
// texts and byte strings with a 32-bit length, 8/16/32/64-bit integers (signed
// or unsigned) and bools in their own width, a MessageType and a PlatformInt
// in 4 bytes, Protocol Buffers messages as WriteProtoMessage does. Other kinds
// do not compile.
template <class... Values>
BinaryMessage NewBinaryMessageWrite(const Values&... values) {
  return detail::WriteValues(BinaryMessage(), values...);
}

// The same without the magic: a message for a binary request to enclose.
template <class... Values>
BinaryMessage NewEnclosedMessageWrite(const Values&... values) {
  return detail::WriteValues(BinaryMessage::Enclosed(), values...);
}

}  // namespace client::entity
