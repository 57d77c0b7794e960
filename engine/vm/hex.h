#pragma once
// Bytes as lower-case hexadecimal text, two digits a byte, first byte first:
// the one writer of it in the engine and its tools (kernel hashes in the
// host's events, jam bytes, digests in tests).

#include <cstdint>
#include <span>
#include <string>

namespace vm::hex {

std::string encode(std::span<const uint8_t> bytes);

}  // namespace vm::hex
