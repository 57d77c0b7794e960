/*
 * Decides, per traced call, whether to record it. path_matches walks a path noun with an explicit
 * work list and compares each atom it reaches, by significant bytes, with the names.
 * IntervalFilter samples by a running counter. SampledPathFilter runs both checks on every call
 * and hands the two answers to its combine function.
 */
#include "vm/trace/filter.h"

#include <utility>

#include "vm/trace.h"

namespace vm::trace::filter {
namespace {

constexpr uint64_t MATCH_DEPTH = 10;

bool names_contain(std::span<const std::string> names, noun::Atom atom) {
  uint64_t scratch;
  const std::string_view bytes = significant_bytes(atom, scratch);
  for (const std::string& name : names) {
    if (name == bytes) return true;
  }
  return false;
}

}  // namespace

bool path_matches(noun::Noun path, std::span<const std::string> names) {
  // Heads are searched with the depth their cell had, so the work list holds
  // (noun, depth left) pairs instead of recursing.
  std::vector<std::pair<noun::Noun, uint64_t>> pending{{path, MATCH_DEPTH}};
  while (!pending.empty()) {
    // Example: [[%k 138] %one] at depth 10 pushes the head [%k 138] with 10 and checks %one with
    // 9; the head, popped later, checks 138 at 9 and %k at 10.
    auto [noun, depth] = pending.back();
    pending.pop_back();
    for (; depth > 0; --depth) {
      if (!noun.is_cell()) {
        if (names_contain(names, noun.as_atom_unchecked())) return true;
        break;
      }
      const noun::Cell cell = noun.as_cell_unchecked();
      pending.emplace_back(cell.head(), depth);
      noun = cell.tail();
    }
  }
  return false;
}

bool IntervalFilter::should_trace(noun::Noun) {
  const bool sampled = interval_ == 0 || counter_ % interval_ == 0;
  ++counter_;
  return sampled;
}

bool PathFilter::should_trace(noun::Noun path) { return path_matches(path, names_); }

bool SampledPathFilter::should_trace(noun::Noun path) {
  const bool matched = path_matches(path, names_);
  const bool sampled = sampler_.should_trace(path);
  return combine_(matched, sampled);
}

}  // namespace vm::trace::filter
