#pragma once
// The one gate between the C interface and the engine: every exported function
// runs its body through `guard`, so no exception (an invariant breach, running
// out of memory, a failing system call) ever unwinds into a C caller. What
// escapes the body becomes the function's failure value.

#include <utility>

namespace ffi::boundary {

template <class R, class Body>
R guard(R failure, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return failure;
  }
}

template <class Body>
void guard(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
  }
}

}  // namespace ffi::boundary
