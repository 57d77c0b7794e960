#pragma once
// The standard hot-jet table: the 96 arms of the Hoon standard library that
// every serf thread jets, put first in its combined hot-jet list. Every path
// begins k138; every axis is 1. Rows whose jets are not native yet hold a jet
// that always declines, so the arm's own formula runs.

#include <array>

#include "vm/jets/hot.h"

namespace vm::jets::hot_table {

inline constexpr size_t STANDARD_ROW_COUNT = 96;

// The jet of every row whose arm has no native jet yet: it always declines.
JetResult not_native(interpreter::Context& context, noun::Noun subject);

extern const std::array<hot::HotEntry, STANDARD_ROW_COUNT> STANDARD_HOT_TABLE;

}  // namespace vm::jets::hot_table
