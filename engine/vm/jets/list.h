#pragma once
// Hoon lists (0, or [item rest]) as native functions shared by the list jets,
// the interpreter's trace joining and the mining jets. Results are made of new
// cells; the items themselves are shared, never copied.

#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::jets::list::util {

// The items in reverse order; BAIL_EXIT for a list that ends in a non-zero atom.
JetResult flop(mem::NockStack& stack, noun::Noun list);

// The items of a followed by those of b; BAIL_EXIT when either is improper.
JetResult weld(mem::NockStack& stack, noun::Noun a, noun::Noun b);

}  // namespace vm::jets::list::util
