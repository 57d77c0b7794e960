#pragma once
// The calling thread's own cryptographically secure generator: a ChaCha stream
// of 12 rounds keyed from the operating system (getrandom), created on the
// thread's first draw and rekeyed from the operating system after every 64 KiB
// of output. Threads never share generator state, so draws take no lock.

#include <cstdint>

namespace vm_crypto::random {

// The next 64-bit value of the calling thread's generator. Throws
// std::system_error only when the operating system gives no random bytes.
uint64_t next_u64();

}  // namespace vm_crypto::random
