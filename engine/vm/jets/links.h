#pragma once
// Preservation of the singly linked records the jet states keep on the
// NockStack (hot rows, cold lists and chains, warm entries).

#include "vm/mem.h"

namespace vm::jets {

// Copies the nodes of a list that lie in the top frame into the frame below,
// lets `preserve_fields` preserve what each copy refers to, and relinks the
// list through the copies. A node never points at a younger one, so the walk
// stops at the first node lying deeper: the rest is shared.
template <class Node, class PreserveFields>
void preserve_links(Node*& head, mem::NockStack& stack, Node* Node::*next,
                    PreserveFields preserve_fields) {
  Node** link = &head;
  while (*link != nullptr && stack.is_in_frame(*link)) {
    auto* copy = reinterpret_cast<Node*>(stack.raw_alloc_in_previous_frame(sizeof(Node) / 8));
    *copy = **link;
    preserve_fields(*copy);
    *link = copy;
    link = &(copy->*next);
  }
}

}  // namespace vm::jets
