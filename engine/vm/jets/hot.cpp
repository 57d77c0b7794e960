#include "vm/jets/hot.h"

#include "vm/jets/links.h"

namespace vm::jets::hot {

noun::Noun HotPathElement::to_noun(mem::NockStack& stack) const {
  if (pair_) return noun::Cell::new_(stack, noun::D(pair_name_), noun::D(pair_version_));
  const auto* bytes = reinterpret_cast<const uint8_t*>(name_text_.data());
  return noun::Atom::from_le_bytes(stack, std::span<const uint8_t>(bytes, name_text_.size()));
}

noun::Noun path_noun(mem::NockStack& stack, std::span<const HotPathElement> path) {
  noun::Noun list = noun::D(0);
  for (const HotPathElement& element : path) {
    list = noun::Cell::new_(stack, element.to_noun(stack), list);
  }
  return list;
}

Hot Hot::init(mem::NockStack& stack, std::span<const HotEntry> rows) {
  Hot hot;
  for (const HotEntry& row : rows) {
    const noun::Noun path = path_noun(stack, row.path);
    const noun::Noun axis = noun::D(row.axis);
    auto* node = reinterpret_cast<HotNode*>(stack.raw_alloc(sizeof(HotNode) / 8));
    *node = {row.jet, path, axis, hot.head};
    hot.head = node;
  }
  return hot;
}

void preserve(Hot& hot, mem::NockStack& stack) {
  preserve_links(hot.head, stack, &HotNode::next, [&](HotNode& node) {
    mem::preserve(node.path, stack);
    mem::preserve(node.axis, stack);
  });
}

}  // namespace vm::jets::hot
