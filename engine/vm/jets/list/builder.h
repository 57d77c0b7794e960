#pragma once
// A list written front to back: each new cell fills the previous cell's tail,
// so items come out in the order they are added, with no reversal.

#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::jets::list::builder {

class ListBuilder {
 public:
  ListBuilder() = default;
  // The builder points into itself.
  ListBuilder(const ListBuilder&) = delete;
  ListBuilder& operator=(const ListBuilder&) = delete;

  void append(mem::NockStack& stack, noun::Noun item) { *append_slot(stack) = item; }
  // Links a new last cell and gives the place of its item, for the caller to fill.
  noun::Noun* append_slot(mem::NockStack& stack) {
    const noun::Cell cell = noun::Cell::new_(stack, noun::D(0), noun::D(0));
    *tail_ = cell;
    tail_ = cell.tail_pointer();
    return cell.head_pointer();
  }
  // The list so far, ending in 0.
  noun::Noun list() const { return head_; }

 private:
  noun::Noun head_ = noun::D(0);
  noun::Noun* tail_ = &head_;
};

}  // namespace vm::jets::list::builder
