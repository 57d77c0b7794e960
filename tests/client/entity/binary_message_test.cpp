/*
 * Tests BinaryMessage, a little-endian byte codec. A written message starts with four 0x10 bytes,
 * and each value is appended according to its C++ type. Byte strings, texts and protobuf messages
 * carry a length prefix. A reader over a byte vector returns zero for integers read past the end.
 * Length-prefixed reads report CodecError through an expected-like result, and a failed read may
 * still consume bytes.
 */
#include "entity/binary_message.h"

#include <gtest/gtest.h>

#include <vector>

#include "message/nock/message.pb.h"

namespace {

using client::entity::BinaryMessage;
using client::entity::CodecError;
using client::entity::NewBinaryMessageWrite;
using Bytes = std::vector<std::uint8_t>;

Bytes Of(const BinaryMessage& message) {
  auto bytes = message.Bytes();
  return Bytes(bytes.begin(), bytes.end());
}

// The four 0x10 bytes read back as BinaryMessage::kMagic through ReadUInt.
TEST(BinaryMessageWrite, EmptyMessageIsTheMagic) { EXPECT_EQ(Of(NewBinaryMessageWrite()), (Bytes{0x10, 0x10, 0x10, 0x10})); }

TEST(BinaryMessageWrite, ValuesAreWrittenByKind) {
  // The service value goes out as a four-byte integer, 02 00 00 00. An empty byte vector goes out
  // as a four-byte zero length with nothing after it.
  EXPECT_EQ(Of(NewBinaryMessageWrite(service::MiningInfo, Bytes{})),
            (Bytes{0x10, 0x10, 0x10, 0x10, 0x02, 0, 0, 0, 0, 0, 0, 0}));
  // Each width follows the argument's type. A uint8 of 1 and true take one byte each. The int16 -2
  // is fe ff, the uint32 3 is four bytes and the int64 -1 is eight ff bytes. The string "ab"
  // becomes a four-byte length of 2 followed by its two bytes.
  EXPECT_EQ(Of(NewBinaryMessageWrite(std::uint8_t{1}, true, std::int16_t{-2}, std::uint32_t{3}, std::int64_t{-1},
                                     std::string("ab"))),
            (Bytes{0x10, 0x10, 0x10, 0x10, 1, 1, 0xfe, 0xff, 3, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                   2, 0, 0, 0, 'a', 'b'}));
}

TEST(BinaryMessageWrite, PlatformIntegerKeepsItsLowThirtyTwoBits) {
  using client::entity::PlatformInt;
  // (1 << 32) + 2 is cut to its low 32 bits, giving 2. The value -1 becomes ff ff ff ff.
  EXPECT_EQ(Of(NewBinaryMessageWrite(PlatformInt{(std::int64_t{1} << 32) + 2}, PlatformInt{-1})),
            (Bytes{0x10, 0x10, 0x10, 0x10, 2, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}));
}

TEST(BinaryMessageWrite, ProofFrameIsTheSameBuiltEitherWay) {
  nock::Submit::Request request;
  request.set_job_id(7);
  BinaryMessage stepwise;
  stepwise.WriteUInt(service::Proof);
  ASSERT_TRUE(stepwise.WriteProtoMessage(request).has_value());
  // After the service value 1 come a four-byte length of 2 and the protobuf encoding 08 07, which
  // is field 1 holding 7.
  EXPECT_EQ(Of(stepwise), (Bytes{0x10, 0x10, 0x10, 0x10, 1, 0, 0, 0, 2, 0, 0, 0, 0x08, 0x07}));
  EXPECT_EQ(Of(NewBinaryMessageWrite(service::Proof, request)), Of(stepwise));
  // Enclosed in a request, the same message goes without its magic.
  EXPECT_EQ(Of(client::entity::NewEnclosedMessageWrite(service::Proof, request)),
            (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 0x08, 0x07}));

  // A reader does not skip the magic, so the first ReadUInt returns it.
  BinaryMessage reader = BinaryMessage::Reader(Of(stepwise));
  EXPECT_EQ(reader.ReadUInt(), BinaryMessage::kMagic);
  EXPECT_EQ(reader.ReadUInt(), static_cast<std::uint32_t>(service::Proof));
  nock::Submit::Request decoded;
  ASSERT_TRUE(reader.ReadProtoMessage(decoded).has_value());
  EXPECT_EQ(decoded.job_id(), 7u);
}

TEST(BinaryMessageWrite, ResetLeavesTheMagicAlone) {
  BinaryMessage message = NewBinaryMessageWrite(std::uint32_t{5});
  // Reset drops everything written after the magic.
  message.Reset();
  EXPECT_EQ(Of(message), (Bytes{0x10, 0x10, 0x10, 0x10}));
}

TEST(BinaryMessageWrite, ShortByteStringsRefuseSixteenBitOverflow) {
  BinaryMessage message;
  // WriteBytesShort uses a two-byte length, so 65535 bytes is the largest string it takes.
  ASSERT_TRUE(message.WriteBytesShort(Bytes(65535, 0xaa)).has_value());
  EXPECT_EQ(message.Bytes().size(), 4u + 2 + 65535);
  EXPECT_EQ(message.WriteBytesShort(Bytes(65536, 0xaa)).error(), CodecError::kShortTooLong);
  // The refused write leaves the buffer as it was.
  EXPECT_EQ(message.Bytes().size(), 4u + 2 + 65535);

  BinaryMessage reader = BinaryMessage::Reader(Of(message));
  reader.ReadUInt();
  EXPECT_EQ(reader.ReadBytesShort()->size(), 65535u);
}

TEST(BinaryMessageRead, IntegersAreLittleEndianAndZeroPastTheEnd) {
  // The first four reads take 4, 2, 1 and 8 bytes, 15 in all, which leaves two. The next ReadUInt
  // finds fewer than four bytes, returns 0 and still consumes the two. A read on the empty reader
  // returns 0 as well.
  BinaryMessage reader = BinaryMessage::Reader({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
  EXPECT_EQ(reader.ReadUInt(), 0x04030201u);
  EXPECT_EQ(reader.ReadUInt16(), 0x0605u);
  EXPECT_EQ(reader.ReadUInt8(), 7u);
  EXPECT_EQ(reader.ReadUInt64(), 0x0f0e0d0c0b0a0908u);
  EXPECT_EQ(reader.ReadUInt(), 0u);
  EXPECT_TRUE(reader.Bytes().empty());
  EXPECT_EQ(reader.ReadUInt8(), 0u);
}

TEST(BinaryMessageRead, BoolIsTrueOnlyForOne) {
  struct Case {
    Bytes bytes;
    bool expected;
  };
  // Only the byte 1 reads as true. Any other byte, or no byte at all, reads as false.
  for (const Case& c : {Case{{1}, true}, Case{{2}, false}, Case{{0}, false}, Case{{}, false}}) {
    EXPECT_EQ(BinaryMessage::Reader(c.bytes).ReadBool(), c.expected);
  }
}

TEST(BinaryMessageRead, ByteStringsFollowTheLengthRules) {
  struct Case {
    Bytes bytes;
    std::optional<Bytes> value;
    CodecError error;
    size_t left;
  };
  // Both first prefixes are over the length limit. The first leaves 'a' unread. The second prefix,
  // 0x14000001 in little-endian order, leaves nothing. A length of 3 with two bytes behind it
  // fails with kEof and consumes them. A two-byte prefix reads as length 0, so it yields an empty
  // value. The last two cases leave the bytes after their value.
  const Case cases[] = {
      {{0xff, 0xff, 0xff, 0xff, 'a'}, std::nullopt, CodecError::kExceedsLimit, 1},
      {{0x01, 0x00, 0x00, 0x14}, std::nullopt, CodecError::kExceedsLimit, 0},
      {{0x03, 0, 0, 0, 'a', 'b'}, std::nullopt, CodecError::kEof, 0},
      {{0x01, 0x00}, Bytes{}, {}, 0},
      {{0, 0, 0, 0, 'x'}, Bytes{}, {}, 1},
      {{2, 0, 0, 0, 'a', 'b', 'c'}, Bytes{'a', 'b'}, {}, 1},
  };
  for (const Case& c : cases) {
    BinaryMessage reader = BinaryMessage::Reader(c.bytes);
    auto result = reader.ReadBytes();
    if (c.value) {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(*result, *c.value);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_EQ(reader.Bytes().size(), c.left);
  }
}

TEST(BinaryMessageRead, ReadTakesExactlyOrConsumesTheRest) {
  BinaryMessage reader = BinaryMessage::Reader({1, 2, 3});
  EXPECT_EQ(*reader.Read(0), Bytes{});
  EXPECT_EQ(*reader.Read(2), (Bytes{1, 2}));
  // With one byte left, Read(2) fails with kEof and still consumes that byte.
  EXPECT_EQ(reader.Read(2).error(), CodecError::kEof);
  EXPECT_TRUE(reader.Bytes().empty());
}

TEST(BinaryMessageRead, TextsAndMessagesRoundTrip) {
  nock::MiningInfo info;
  info.set_job_id(7);
  // A string literal is written the same way as a std::string, and the empty string gets a zero
  // length.
  BinaryMessage message = NewBinaryMessageWrite("hello", std::string(""));
  ASSERT_TRUE(message.WriteProtoMessage(info).has_value());

  BinaryMessage reader = BinaryMessage::Reader(Of(message));
  reader.ReadUInt();
  EXPECT_EQ(*reader.ReadString(), "hello");
  EXPECT_EQ(*reader.ReadString(), "");
  nock::MiningInfo decoded;
  ASSERT_TRUE(reader.ReadProtoMessage(decoded).has_value());
  EXPECT_EQ(decoded.job_id(), 7u);
}

TEST(BinaryMessageRead, MalformedMessageIsAnError) {
  nock::MiningInfo info;
  // The length of 2 covers a tag for field 3 followed by the varint byte 0x80. That byte's
  // continuation bit points past the end, so parsing fails.
  BinaryMessage reader = BinaryMessage::Reader({2, 0, 0, 0, 0x18, 0x80});
  EXPECT_EQ(reader.ReadProtoMessage(info).error(), CodecError::kDecodeFailed);
}

}  // namespace
