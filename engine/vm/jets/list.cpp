#include "vm/jets/list.h"

namespace vm::jets::list::util {
namespace {

using noun::Cell;
using noun::D;
using noun::Noun;

// Conses the items of `list` onto `accumulator`; false for an improper list.
bool cons_items(mem::NockStack& stack, Noun list, Noun& accumulator) {
  while (list.is_cell()) {
    const Cell node = list.as_cell_unchecked();
    accumulator = Cell::new_(stack, node.head(), accumulator);
    list = node.tail();
  }
  return list.raw() == 0;
}

}  // namespace

JetResult flop(mem::NockStack& stack, Noun list) {
  Noun reversed = D(0);
  if (!cons_items(stack, list, reversed)) return std::unexpected(BAIL_EXIT);
  return reversed;
}

JetResult weld(mem::NockStack& stack, Noun a, Noun b) {
  Noun reversed = D(0);
  if (!cons_items(stack, a, reversed) || !cons_items(stack, b, reversed)) {
    return std::unexpected(BAIL_EXIT);
  }
  return flop(stack, reversed);
}

}  // namespace vm::jets::list::util
