/*
 * XORs a source buffer with a repeating key into a destination. XorAVX256 first checks that both
 * buffers have equal length. For a 32-byte key it then works in 256-bit AVX2 blocks, or in 128-bit
 * blocks on a processor with AVX only, and finishes any leftover bytes in XorTail. Any other key
 * length, or a processor without AVX, falls back to the byte loop in XorBytes. Processor features
 * are probed once and cached.
 */
#include "pkg/xor/xor.h"

#include <immintrin.h>

namespace client::pkg::xor_ {
namespace {

struct CpuFlags {
  bool avx;
  bool avx2;
};

// The compiler's detection also checks that the operating system saves the
// vector registers.
const CpuFlags& Flags() {
  // A function-local static is initialised once, even with concurrent first callers, so the
  // feature probe runs a single time.
  static const CpuFlags flags = [] {
    __builtin_cpu_init();
    return CpuFlags{__builtin_cpu_supports("avx") != 0, __builtin_cpu_supports("avx2") != 0};
  }();
  return flags;
}

void XorTail(std::uint8_t* destination, const std::uint8_t* source, const std::uint8_t* key, std::size_t from,
             std::size_t to) {
  // The key index comes from the absolute position, so the tail stays in phase with the blocks.
  // With 70 bytes and 32-byte blocks, the vector loop covers bytes 0 to 63, and bytes 64 to 69 use
  // key bytes 0 to 5.
  for (std::size_t i = from; i < to; ++i) destination[i] = source[i] ^ key[i % kVectorKeySize];
}

}  // namespace

bool HasAvx() { return Flags().avx; }
bool HasAvx2() { return Flags().avx2; }

__attribute__((target("avx2"))) void avx256_xor(std::span<std::uint8_t> destination,
                                                std::span<const std::uint8_t> source,
                                                std::span<const std::uint8_t, kVectorKeySize> key) {
  const std::size_t length = source.size();
  const std::size_t whole = length - length % 32;
  // The block stride equals the key length, so every block is XORed with the same whole key.
  const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key.data()));
  for (std::size_t i = 0; i < whole; i += 32) {
    __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source.data() + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination.data() + i), _mm256_xor_si256(block, k));
  }
  XorTail(destination.data(), source.data(), key.data(), whole, length);
}

__attribute__((target("avx"))) void avx128_xor(std::span<std::uint8_t> destination,
                                              std::span<const std::uint8_t> source,
                                              std::span<const std::uint8_t, kVectorKeySize> key) {
  const std::size_t length = source.size();
  const std::size_t whole = length - length % 16;
  const __m128i halves[2] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(key.data())),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(key.data() + 16))};
  for (std::size_t i = 0; i < whole; i += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source.data() + i));
    // Each 16-byte block takes the key half that matches its position: at i = 48, (48 / 16) & 1 =
    // 1 picks key bytes 16 to 31, as 48 % 32 = 16 requires.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination.data() + i), _mm_xor_si128(block, halves[(i / 16) & 1]));
  }
  XorTail(destination.data(), source.data(), key.data(), whole, length);
}

void XorBytes(std::span<std::uint8_t> destination, std::span<const std::uint8_t> source,
              std::span<const std::uint8_t> key) {
  // An empty key leaves the destination untouched. The loop walks source.size(), so the
  // destination must be at least that long.
  if (key.empty()) return;
  std::size_t k = 0;  // i % key.size(), without a division per byte
  for (std::size_t i = 0; i < source.size(); ++i) {
    destination[i] = source[i] ^ key[k];
    k = k + 1 == key.size() ? 0 : k + 1;
  }
}

std::expected<void, std::string_view> XorAVX256(std::span<std::uint8_t> destination,
                                                std::span<const std::uint8_t> source,
                                                std::span<const std::uint8_t> key) {
  if (destination.size() != source.size()) return std::unexpected("slices must have equal length");
  // Only a key of exactly 32 bytes takes the vector path; a 5-byte key, for example, goes to
  // XorBytes, where byte i uses key[i % 5].
  if (key.size() == kVectorKeySize && HasAvx()) {
    auto key32 = key.first<kVectorKeySize>();
    if (HasAvx2()) {
      avx256_xor(destination, source, key32);
    } else {
      avx128_xor(destination, source, key32);
    }
    return {};
  }
  XorBytes(destination, source, key);
  return {};
}

}  // namespace client::pkg::xor_
