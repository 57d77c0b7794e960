#pragma once
// Hoon lists (0, or [item rest]) as native functions shared by the list jets,
// the interpreter's trace joining and the mining jets. Results are made of new
// cells; the items themselves are shared, never copied. Every failure is
// BAIL_EXIT unless said otherwise.

#include <cstdint>

#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::jets::list::util {

// The items in reverse order; BAIL_EXIT for a list that ends in a non-zero atom.
JetResult flop(mem::NockStack& stack, noun::Noun list);

// The items of a followed by those of b; BAIL_EXIT when either is improper.
JetResult weld(mem::NockStack& stack, noun::Noun a, noun::Noun b);

// The item count as a direct atom; BAIL_EXIT for an improper list.
JetResult lent(noun::Noun list);

// All items but the last (0 for 0); BAIL_EXIT for an improper list.
JetResult snip(mem::NockStack& stack, noun::Noun list);

// The inner lists of a list of lists joined; BAIL_EXIT when any is improper.
JetResult zing(mem::NockStack& stack, noun::Noun lists);

// `count` copies of the one item noun; BAIL_FAIL when the cells would not fit
// the stack's free space.
JetResult reap(mem::NockStack& stack, uint64_t count, noun::Noun item);

// [0 index] of the first place where hstk holds nedl's items in order, or 0
// when there is none or nedl is empty. Items compare as nouns. BAIL_EXIT for a
// non-zero atom met while searching.
JetResult find(mem::NockStack& stack, noun::Noun nedl, noun::Noun hstk);

// The first `count` items. The node after the count-th item is looked at (a
// non-zero atom there gives BAIL_EXIT), nothing beyond it.
JetResult scag(mem::NockStack& stack, uint64_t count, noun::Noun list);

}  // namespace vm::jets::list::util
