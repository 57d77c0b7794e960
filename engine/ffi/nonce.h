#pragma once
// Nonces. A nonce is five base-field elements (Belts, integers modulo
// p = 2^64 - 2^32 + 1) as the right-nested tuple [a [b [c [d e]]]], the first
// element drawn at the end: e, then d, ... then a. As noun text it takes at most
// 68 characters (five atoms of at most 79 jam bits and four cells, 403 bits).

#include <cstdint>
#include <functional>

#include "nockhost/noun/slab.h"

namespace ffi::nonce {

using nockhost::noun::slab::NounSlab;

inline constexpr uint64_t kFieldPrime = 0xffff'ffff'0000'0001ULL;
inline constexpr size_t kMaxTextLength = 68;

// A raw 64-bit draw made a Belt by one conditional subtraction of p; the values
// from p up fold onto 0 .. 2^32 - 2, so those are drawn twice as often.
constexpr uint64_t belt_from_raw(uint64_t raw) { return raw >= kFieldPrime ? raw - kFieldPrime : raw; }

// A nonce of five Belts from `draw_belt`, called five times in draw order.
NounSlab build_nonce(const std::function<uint64_t()>& draw_belt);

// A fresh nonce from the calling thread's generator; prints nothing.
NounSlab generate_random_nonce();

}  // namespace ffi::nonce
