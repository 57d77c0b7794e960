#include "noun_stats.h"

#include <string_view>
#include <unordered_set>
#include <vector>

namespace nock_tool {

NounStats count_distinct(vm::noun::Noun noun) {
  std::unordered_set<uint64_t> cells;
  std::unordered_set<uint64_t> direct_atoms;
  std::unordered_set<std::string_view> indirect_atoms;
  std::vector<vm::noun::Noun> work{noun};
  while (!work.empty()) {
    const vm::noun::Noun next = work.back();
    work.pop_back();
    if (next.is_direct()) {
      direct_atoms.insert(next.raw());
    } else if (next.is_indirect()) {
      const auto words = next.as_indirect_unchecked().as_slice();
      indirect_atoms.emplace(reinterpret_cast<const char*>(words.data()), words.size() * 8);
    } else if (cells.insert(next.raw()).second) {
      work.push_back(next.as_cell_unchecked().tail());
      work.push_back(next.as_cell_unchecked().head());
    }
  }
  return {cells.size(), direct_atoms.size() + indirect_atoms.size()};
}

}  // namespace nock_tool
