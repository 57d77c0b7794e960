#include "vm/jets/hot.h"

#include <map>
#include <string_view>
#include <tuple>

#include "vm/jets/links.h"

namespace vm::jets::hot {
namespace {

// The path nouns built so far, each under the noun of its parent path and its
// last element. Rows filed under one core share the tails of their paths, so
// the hot state holds one cell per distinct path prefix rather than one per
// element of every row; the serf copies the hot state after every event.
class SharedPaths {
 public:
  explicit SharedPaths(mem::NockStack& stack) : stack_(stack) {}

  noun::Noun of(std::span<const HotPathElement> path) {
    noun::Noun list = noun::D(0);
    for (const HotPathElement& element : path) list = extend(list, element);
    return list;
  }

 private:
  using Key = std::tuple<uint64_t, bool, std::string_view, uint64_t, uint64_t>;

  noun::Noun extend(noun::Noun parent, const HotPathElement& element) {
    const Key key{parent.raw(), element.is_pair(), element.name_text(), element.pair_name(),
                  element.pair_version()};
    const auto [entry, added] = built_.try_emplace(key, noun::D(0));
    if (added) entry->second = noun::Cell::new_(stack_, element.to_noun(stack_), parent);
    return entry->second;
  }

  mem::NockStack& stack_;
  std::map<Key, noun::Noun> built_;
};

}  // namespace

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
  SharedPaths paths(stack);
  for (const HotEntry& row : rows) {
    const noun::Noun path = paths.of(row.path);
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
