// The pool's binary message reader on arbitrary bytes: each read is chosen by
// the byte before it, until the message is used up. No read may fail other
// than with its error value.

#include <cstdint>
#include <vector>

#include "entity/binary_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto message = client::entity::BinaryMessage::Reader(std::vector<uint8_t>(data, data + size));
  while (!message.Bytes().empty()) {
    switch (message.ReadUInt8() % 8) {
      case 0: message.ReadUInt(); break;
      case 1: message.ReadUInt16(); break;
      case 2: message.ReadBool(); break;
      case 3: message.ReadUInt64(); break;
      case 4: (void)message.ReadBytes(); break;
      case 5: (void)message.ReadBytesShort(); break;
      case 6: (void)message.ReadString(); break;
      default: (void)message.Read(message.ReadUInt8()); break;
    }
  }
  return 0;
}
