#include "vm/jets/warm.h"

#include "vm/unifying_equality.h"

namespace vm::jets::warm {

Warm Warm::with_entry(mem::NockStack& stack, noun::Noun formula, Jet jet, noun::Noun path,
                      bool test) const {
  auto* entry = reinterpret_cast<WarmEntry*>(stack.raw_alloc(sizeof(WarmEntry) / 8));
  *entry = {jet, formula, path, test ? 1u : 0u, head_};
  return Warm(entry);
}

std::optional<FoundJet> Warm::find_in_entries(mem::NockStack& stack, noun::Noun& /*core*/,
                                              noun::Noun& formula) const {
  for (const WarmEntry* entry = head_; entry != nullptr; entry = entry->next) {
    noun::Noun key = entry->formula;
    if (unifying_equality::unifying_equality(stack, &key, &formula)) {
      return FoundJet{entry->jet, entry->path, entry->test != 0};
    }
  }
  return std::nullopt;
}

void preserve(Warm& warm, mem::NockStack& stack) {
  const WarmEntry** link = &warm.head_;
  while (*link != nullptr && stack.is_in_frame(*link)) {
    auto* copy = reinterpret_cast<WarmEntry*>(
        stack.raw_alloc_in_previous_frame(sizeof(WarmEntry) / 8));
    *copy = **link;
    mem::preserve(copy->formula, stack);
    mem::preserve(copy->path, stack);
    *link = copy;
    link = &copy->next;
  }
}

}  // namespace vm::jets::warm
