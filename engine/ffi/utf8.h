#pragma once
// Texts arrive through the C interface as bytes. They are read as UTF-8 with
// every ill-formed sequence (each maximal prefix of a sequence that cannot be
// completed, or a lone bad byte) replaced by U+FFFD; reading never fails.

#include <cstdint>
#include <string>
#include <string_view>

#include "vm/utf8.h"

namespace ffi::utf8 {

using vm::utf8::from_lossy;
using vm::utf8::is_valid;
// The same for a C pointer and length; a null pointer reads as the empty text.
std::string from_lossy(const char* bytes, uint64_t length);

// Whether every character of the well-formed text has the Unicode White_Space
// property (the empty text included).
bool is_blank(std::string_view text);

}  // namespace ffi::utf8
