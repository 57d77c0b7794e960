#pragma once
// Texts inside diagnostic forms: quoted, with quotation marks, backslashes and
// control characters escaped by a backslash ("a\"b\n", "\u{1b}").

#include <string>
#include <string_view>

namespace ffi::debug_text {

std::string quoted(std::string_view text);

}  // namespace ffi::debug_text
