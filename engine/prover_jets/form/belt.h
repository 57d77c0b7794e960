#pragma once
// The ordered roots of unity of the base field that every transform uses.
// Belt::ordered_root (declared with Belt) looks them up.

#include <array>

#include "prover_jets/form/poly.h"

namespace prover_jets::form::belt {

using poly::Belt;

// Entry k: 7^((p-1)/2^k), a primitive root of unity of order 2^k; each entry
// is the square of the next.
inline constexpr std::array<Belt, 33> ORDERED_ROOTS = {
    Belt(0x0000000000000001ULL),
    Belt(0xffffffff00000000ULL),
    Belt(0x0001000000000000ULL),
    Belt(0xfffffffeff000001ULL),
    Belt(0xefffffff00000001ULL),
    Belt(0x00003fffffffc000ULL),
    Belt(0x0000008000000000ULL),
    Belt(0xf80007ff08000001ULL),
    Belt(0xbf79143ce60ca966ULL),
    Belt(0x1905d02a5c411f4eULL),
    Belt(0x9d8f2ad78bfed972ULL),
    Belt(0x0653b4801da1c8cfULL),
    Belt(0xf2c35199959dfcb6ULL),
    Belt(0x1544ef2335d17997ULL),
    Belt(0xe0ee099310bba1e2ULL),
    Belt(0xf6b2cffe2306baacULL),
    Belt(0x54df9630bf79450eULL),
    Belt(0xabd0a6e8aa3d8a0eULL),
    Belt(0x81281a7b05f9beacULL),
    Belt(0xfbd41c6b8caa3302ULL),
    Belt(0x30ba2ecd5e93e76dULL),
    Belt(0xf502aef532322654ULL),
    Belt(0x4b2a18ade67246b5ULL),
    Belt(0xea9d5a1336fbc98bULL),
    Belt(0x86cdcc31c307e171ULL),
    Belt(0x4bbaf5976ecfefd8ULL),
    Belt(0xed41d05b78d6e286ULL),
    Belt(0x10d78dd8915a171dULL),
    Belt(0x59049500004a4485ULL),
    Belt(0xdfa8c93ba46d2666ULL),
    Belt(0x7e9bd009b86a0845ULL),
    Belt(0x400a7f755588e659ULL),
    Belt(0x185629dcda58878cULL),
};

}  // namespace prover_jets::form::belt
