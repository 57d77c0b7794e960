#pragma once
// The frame scrambler of the pool connection: XOR with a repeating key, in
// place. Scrambling and unscrambling are the same operation.

#include <cstdint>
#include <span>

namespace client::miner::util {

// A 32-byte key takes the vector paths (plain repeating XOR); any other key
// takes bitCode64. Gives the frame back.
std::span<std::uint8_t> BitCodeC(std::span<std::uint8_t> frame, std::span<const std::uint8_t> key);

// Word form: the whole 8-byte words of the buffer are XORed with the key's
// first (key size / 8) words in turn, the tail bytes with key[i % key size].
// For a key whose size is not a multiple of 8 the two parts follow different
// periods; the peer applies the same rule. A key shorter than 8 bytes has no
// whole word and is applied byte by byte; an empty key changes nothing.
void bitCode64(std::span<std::uint8_t> buffer, std::span<const std::uint8_t> key);

}  // namespace client::miner::util
