// Coverage feedback for libFuzzer from g++. g++ can only call
// __sanitizer_cov_trace_pc at the start of every basic block of instrumented
// code (-fsanitize-coverage=trace-pc); clang's libFuzzer runtime reads
// coverage from inline 8-bit counters instead. Here each call counts the edge
// from the previous block to this one, AFL-style, in one table of counters
// registered with the runtime as a module of its own, whose stub of the same
// function the build weakens.

#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(uint8_t* start, uint8_t* stop);

namespace {

// Enough for the engine and the client with few collisions.
constexpr size_t COUNTERS = size_t{1} << 18;
alignas(64) uint8_t counters[COUNTERS];
thread_local uintptr_t previous_block = 0;

struct Registration {
  Registration() { __sanitizer_cov_8bit_counters_init(counters, counters + COUNTERS); }
};
const Registration registration;

}  // namespace

extern "C" __attribute__((no_sanitize_coverage, no_sanitize("address", "undefined"))) void
__sanitizer_cov_trace_pc() {
  const auto pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  const uintptr_t block = (pc * 0x9e37'79b9'7f4a'7c15) >> 46;  // 18 bits
  ++counters[(block ^ previous_block) & (COUNTERS - 1)];
  // Shifted, so that A -> B and B -> A are different edges.
  previous_block = block >> 1;
}
