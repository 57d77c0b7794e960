#pragma once
// The standard hot-jet table: the 96 arms of the Hoon standard library that
// every serf thread jets, put first in its combined hot-jet list. Every path
// begins k138; every axis is 1.

#include <array>

#include "vm/jets/hot.h"

namespace vm::jets::hot_table {

inline constexpr size_t STANDARD_ROW_COUNT = 96;

extern const std::array<hot::HotEntry, STANDARD_ROW_COUNT> STANDARD_HOT_TABLE;

}  // namespace vm::jets::hot_table
