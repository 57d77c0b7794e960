#pragma once
// Calling the engine's C interface from tests: texts and bytes in, captured
// output lines and results out.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ffi/nock_ffi.h"

namespace ffi::testing {

inline const uint8_t* bytes_of(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// What a call printed on standard error.
template <class Call>
std::string stderr_of(Call call) {
  ::testing::internal::CaptureStderr();
  call();
  return ::testing::internal::GetCapturedStderr();
}

}  // namespace ffi::testing
