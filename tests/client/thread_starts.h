#pragma once
// Threads that cannot start, for the code that must go on without them.

#include <pthread.h>

#include <cstddef>

namespace test_support {

// While refused, no new thread can start: its default stack is larger than
// the address space. Allowed again, new threads get 8 MiB.
inline void RefuseThreadStarts(bool refuse) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, refuse ? std::size_t{1} << 47 : std::size_t{8} << 20);
  pthread_setattr_default_np(&attributes);
  pthread_attr_destroy(&attributes);
}

}  // namespace test_support
