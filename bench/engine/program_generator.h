#pragma once
// A synthetic compiled program for the serialisation benchmarks: Nock formulas
// of small opcodes, axes and short constants, with about one subtree in eight
// reused elsewhere. The noun is deterministic and its jam is about 18 MB. A
// reused subtree is drawn from all earlier ones (the worst case for caches) or,
// as in real code, from the last thousand (the "Local" cases).

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "vm/mem.h"
#include "vm/noun.h"

namespace bench_support {

using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

inline constexpr int PROGRAM_ARMS = 1'500'000;

// How far back a reused subtree may lie; 0 for anywhere.
enum class Reuse : uint64_t { Anywhere = 0, Local = 1000 };

class ProgramGenerator {
 public:
  ProgramGenerator(vm::mem::NockStack& stack, Reuse reuse)
      : stack_(stack), window_(static_cast<uint64_t>(reuse)) {}

  // A core-like noun: [battery payload], the battery a list of arms.
  Noun program() {
    Noun battery = D(0);
    for (int arm = 0; arm < PROGRAM_ARMS; ++arm) battery = cell(formula(2 + random_() % 9), battery);
    return cell(battery, cell(constant(), D(0)));
  }

 private:
  Noun cell(Noun head, Noun tail) { return Cell::new_(stack_, head, tail); }
  uint64_t below(uint64_t n) { return random_() % n; }

  Noun constant() {
    switch (below(4)) {
      case 0: return D(below(1 << 24));  // a short cord
      case 1: return D(below(1000));
      default: return D(below(4));
    }
  }
  Noun axis() { return D(1 + below(below(8) == 0 ? 4096 : 64)); }

  Noun formula(uint64_t depth) {
    if (!shared_.empty() && below(2) == 0) return reused();
    const Noun built = depth == 0 ? leaf() : operation(depth - 1);
    if (below(4) == 0) shared_.push_back(built);
    return built;
  }
  Noun reused() {
    if (window_ == 0) return shared_[below(shared_.size())];
    return shared_[shared_.size() - 1 - below(std::min<uint64_t>(window_, shared_.size()))];
  }
  Noun leaf() { return below(2) == 0 ? cell(D(0), axis()) : cell(D(1), constant()); }
  Noun operation(uint64_t depth) {
    const auto sub = [&] { return formula(depth); };
    switch (below(12)) {
      case 0: return cell(sub(), sub());  // autocons
      case 1: return cell(D(2), cell(sub(), sub()));
      case 2: return cell(D(3 + below(2)), sub());
      case 3: return cell(D(5), cell(sub(), sub()));
      case 4: return cell(D(6), cell(sub(), cell(sub(), sub())));
      case 5: return cell(D(7), cell(sub(), sub()));
      case 6: return cell(D(8), cell(sub(), sub()));
      case 7: return cell(D(9), cell(axis(), sub()));
      case 8: return cell(D(10), cell(cell(axis(), sub()), sub()));
      case 9: return cell(D(11), cell(cell(constant(), sub()), sub()));
      default: return leaf();
    }
  }

  vm::mem::NockStack& stack_;
  uint64_t window_;
  std::mt19937_64 random_{0x5eed};
  std::vector<Noun> shared_;
};

}  // namespace bench_support
