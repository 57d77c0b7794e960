#pragma once
// Decoding UTF-8 one code point at a time, strictly: overlong forms,
// surrogates and code points beyond U+10FFFF are ill-formed.

#include <cstddef>
#include <string_view>

namespace client::utils {

// Length of the well-formed UTF-8 sequence at text[i] and its code point in
// `cp`; 0 when the bytes there are ill-formed (a lone ASCII byte gives 1).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp);

}  // namespace client::utils
