#pragma once
// Repeating-key XOR of a byte sequence, with 256-bit and 128-bit vector paths
// for 32-byte keys chosen at run time from the processor's AVX2 and AVX flags.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

namespace client::pkg::xor_ {

inline constexpr std::size_t kVectorKeySize = 32;

// Detected once per process.
bool HasAvx();
bool HasAvx2();

// destination[i] = source[i] ^ key[i % key.size()] for every i below the
// source size; destination may be the source itself. Sizes that differ are
// refused with "slices must have equal length"; an empty key leaves the
// destination as it is.
std::expected<void, std::string_view> XorAVX256(std::span<std::uint8_t> destination,
                                                std::span<const std::uint8_t> source,
                                                std::span<const std::uint8_t> key);

// The three paths behind XorAVX256, exposed so that each can be checked
// against the others. The vector ones need the matching processor flag;
// destination must be at least as long as source.
void avx256_xor(std::span<std::uint8_t> destination, std::span<const std::uint8_t> source,
                std::span<const std::uint8_t, kVectorKeySize> key);
void avx128_xor(std::span<std::uint8_t> destination, std::span<const std::uint8_t> source,
                std::span<const std::uint8_t, kVectorKeySize> key);
void XorBytes(std::span<std::uint8_t> destination, std::span<const std::uint8_t> source,
              std::span<const std::uint8_t> key);

}  // namespace client::pkg::xor_
