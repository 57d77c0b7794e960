#pragma once
// The standard hot-jet table: the 96 arms of the Hoon standard library that
// every serf thread jets, put first in its combined hot-jet list. Every path
// begins k138; every axis is 1.

#include <array>
#include <span>
#include <vector>

#include "vm/jets/hot.h"

namespace vm::jets::hot_table {

inline constexpr size_t STANDARD_ROW_COUNT = 96;

extern const std::array<hot::HotEntry, STANDARD_ROW_COUNT> STANDARD_HOT_TABLE;

// A kernel's combined hot-jet list: the standard rows, then `more`.
std::vector<hot::HotEntry> standard_rows_then(std::span<const hot::HotEntry> more);

}  // namespace vm::jets::hot_table
