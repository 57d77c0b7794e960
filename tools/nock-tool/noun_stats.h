#pragma once
// nock-tool cue --stat: a summary of a noun that looks at each memory once, so
// a noun whose text would be astronomically long (a compiled program, its
// subtrees shared many times over) is summarised at the cost of its memory.

#include <cstdint>

#include "vm/noun.h"

namespace nock_tool {

struct NounStats {
  uint64_t distinct_cells;  // cell memories, which for a cued noun are its distinct cells
  uint64_t distinct_atoms;  // atom values
};

NounStats count_distinct(vm::noun::Noun noun);

}  // namespace nock_tool
