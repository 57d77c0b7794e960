/*
 * Implements the native list functions by walking lists with is_cell and tail. Results that keep
 * item order are built with ListBuilder; reversed results are made by consing. cons_items and
 * append_items do the shared walks and report a list ending in a non-zero atom as false, which the
 * callers turn into BAIL_EXIT. match_at tests one alignment of the needle for find.
 */
#include "vm/jets/list/util.h"

#include <vector>

#include "vm/jets/list/builder.h"
#include "vm/jets/util.h"
#include "vm/unifying_equality.h"

namespace vm::jets::list::util {
namespace {

using builder::ListBuilder;
using noun::Cell;
using noun::D;
using noun::Noun;

// Conses the items of `list` onto `accumulator`; false for an improper list.
bool cons_items(mem::NockStack& stack, Noun list, Noun& accumulator) {
  // Each item goes on the front, so [1 2 0] consed onto 0 gives [2 1 0]. The accumulator keeps
  // whatever was consed even when false is returned.
  while (list.is_cell()) {
    const Cell node = list.as_cell_unchecked();
    accumulator = Cell::new_(stack, node.head(), accumulator);
    list = node.tail();
  }
  return list.raw() == 0;
}

// Appends the items of `list`; false for an improper list.
bool append_items(mem::NockStack& stack, Noun list, ListBuilder& out) {
  for (; list.is_cell(); list = list.as_cell_unchecked().tail()) {
    out.append(stack, list.as_cell_unchecked().head());
  }
  return list.raw() == 0;
}

enum class Match : uint8_t { Found, Mismatch, HaystackEnded, Improper };

// Whether nedl's items start `at`.
Match match_at(mem::NockStack& stack, Noun nedl, Noun at) {
  for (;;) {
    if (!nedl.is_cell()) return nedl.raw() == 0 ? Match::Found : Match::Improper;
    if (!at.is_cell()) return at.raw() == 0 ? Match::HaystackEnded : Match::Improper;
    const Cell n = nedl.as_cell_unchecked();
    const Cell h = at.as_cell_unchecked();
    Noun a = n.head();
    Noun b = h.head();
    // unifying_equality takes the items by address, here the addresses of local copies.
    if (!unifying_equality::unifying_equality(stack, &a, &b)) return Match::Mismatch;
    nedl = n.tail();
    at = h.tail();
  }
}

}  // namespace

JetResult flop(mem::NockStack& stack, Noun list) {
  Noun reversed = D(0);
  if (!cons_items(stack, list, reversed)) return std::unexpected(BAIL_EXIT);
  return reversed;
}

JetResult weld(mem::NockStack& stack, Noun a, Noun b) {
  Noun reversed = D(0);
  // Both lists are consed onto one accumulator and flopped once. a=[1 2 0] and b=[3 4 0] give [4 3
  // 2 1 0], then [1 2 3 4 0]. The flop cannot fail, since the accumulator ends in 0.
  if (!cons_items(stack, a, reversed) || !cons_items(stack, b, reversed)) {
    return std::unexpected(BAIL_EXIT);
  }
  return flop(stack, reversed);
}

JetResult lent(Noun list) {
  uint64_t count = 0;
  for (; list.is_cell(); list = list.as_cell_unchecked().tail()) ++count;
  if (list.raw() != 0) return std::unexpected(BAIL_EXIT);
  return D(count);
}

JetResult snip(mem::NockStack& stack, Noun list) {
  if (!list.is_cell()) {
    if (list.raw() != 0) return std::unexpected(BAIL_EXIT);
    return D(0);
  }
  ListBuilder out;
  Cell node = list.as_cell_unchecked();
  // Stops at the cell whose tail is not a cell. [1 2 3 0] appends 1 and 2 and gives [1 2 0], while
  // [a 0] gives 0.
  while (node.tail().is_cell()) {
    out.append(stack, node.head());
    node = node.tail().as_cell_unchecked();
  }
  if (node.tail().raw() != 0) return std::unexpected(BAIL_EXIT);
  return out.list();
}

JetResult zing(mem::NockStack& stack, Noun lists) {
  ListBuilder out;
  for (; lists.is_cell(); lists = lists.as_cell_unchecked().tail()) {
    if (!append_items(stack, lists.as_cell_unchecked().head(), out)) {
      return std::unexpected(BAIL_EXIT);
    }
  }
  if (lists.raw() != 0) return std::unexpected(BAIL_EXIT);
  return out.list();
}

JetResult reap(mem::NockStack& stack, uint64_t count, Noun item) {
  // Three words are asked for each cell, and the first test keeps 3 * count from overflowing.
  // Consing onto 0 gives the right list because every item is the same.
  if (count > UINT64_MAX / 3 || !jets::util::has_room(stack, 3 * count)) {
    return std::unexpected(BAIL_FAIL);
  }
  Noun list = D(0);
  for (uint64_t i = 0; i < count; ++i) list = Cell::new_(stack, item, list);
  return list;
}

JetResult find(mem::NockStack& stack, Noun nedl, Noun hstk) {
  // An empty needle or haystack gives 0 at once, before either is checked for shape.
  if (nedl.raw() == 0 || hstk.raw() == 0) return D(0);
  for (uint64_t index = 0;; ++index) {
    // Each pass tries one starting cell of hstk. HaystackEnded stops the whole search, since every
    // later start is shorter still. For nedl [2 3 0] and hstk [1 2 3 0], index 0 mismatches and
    // index 1 gives [0 1].
    switch (match_at(stack, nedl, hstk)) {
      case Match::Found:
        return Cell::new_(stack, D(0), D(index));
      case Match::HaystackEnded:
        return D(0);
      case Match::Improper:
        return std::unexpected(BAIL_EXIT);
      case Match::Mismatch:
        // A mismatch was found at a cell of hstk.
        hstk = hstk.as_cell_unchecked().tail();
        break;
    }
  }
}

JetResult scag(mem::NockStack& stack, uint64_t count, Noun list) {
  std::vector<Noun> items;
  // The non-cell test runs before the count test, so the node after the count-th item is
  // inspected. With count 2, [a b c 5] gives [a b 0] and [a b 5] gives BAIL_EXIT. Items are
  // gathered first and consed from the back, so no cell is made unless the walk succeeds.
  for (Noun node = list; node.raw() != 0; node = node.as_cell_unchecked().tail()) {
    if (!node.is_cell()) return std::unexpected(BAIL_EXIT);
    if (items.size() == count) break;
    items.push_back(node.as_cell_unchecked().head());
  }
  Noun result = D(0);
  for (auto item = items.rbegin(); item != items.rend(); ++item) {
    result = Cell::new_(stack, *item, result);
  }
  return result;
}

}  // namespace vm::jets::list::util
