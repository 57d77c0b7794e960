#pragma once
// MD5 of two byte strings run together, for request signatures.

#include <cstdint>
#include <span>
#include <string>

namespace client::miner::util {

// 32 lower-case hexadecimal characters of MD5(first || second).
std::string Md5Byte(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);

}  // namespace client::miner::util
