#pragma once
// Hot state: the static jet rows turned into nouns when a context is made. It
// is built once per context and never changes; the warm state reads it.

#include "vm/jets.h"
#include "vm/noun.h"

namespace vm::jets::hot {

// One row: its jet, its path noun (last element first) and the arm's axis.
struct HotNode {
  Jet jet;
  noun::Noun path;
  noun::Noun axis;
  const HotNode* next;
};

struct Hot {
  // Newest row first; null when there are none.
  const HotNode* head = nullptr;
};

}  // namespace vm::jets::hot
