#include "ffi/exports/embedded_kernel.h"

// The assembler copies the file in as it stands: no generated source, whatever
// its size. NOCK_EMBEDDED_KERNEL_JAM is the file's path, set by the build.
__asm__(
    "  .section .rodata.nock_embedded_kernel, \"a\", @progbits\n"
    "  .balign 16\n"
    "  .type nock_embedded_kernel_start, @object\n"
    "nock_embedded_kernel_start:\n"
    "  .incbin \"" NOCK_EMBEDDED_KERNEL_JAM "\"\n"
    "nock_embedded_kernel_end:\n"
    "  .previous\n");

extern "C" {
__attribute__((visibility("hidden"))) extern const uint8_t nock_embedded_kernel_start[];
__attribute__((visibility("hidden"))) extern const uint8_t nock_embedded_kernel_end[];
}

namespace ffi::exports::embedded_kernel {

std::span<const uint8_t> bytes() { return {nock_embedded_kernel_start, nock_embedded_kernel_end}; }

}  // namespace ffi::exports::embedded_kernel
