#pragma once
// The kernel every miner of the C interface boots: the jam file the build
// names, carried read-only inside the shared library.

#include <cstdint>
#include <span>

namespace ffi::exports::embedded_kernel {

std::span<const uint8_t> bytes();

}  // namespace ffi::exports::embedded_kernel
