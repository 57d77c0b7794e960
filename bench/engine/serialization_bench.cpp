// Jam and cue of a synthetic compiled program: Nock formulas of small opcodes,
// axes and short constants, with about one subtree in eight reused elsewhere.
// The noun is deterministic and its jam is about 18 MB. A reused subtree is
// drawn from all earlier ones (the worst case for caches) or, as in real code,
// from the last thousand (the "Local" cases). Stacks have the default
// size of 53,687,091 words; a peak is the number of words that jam or cue
// touched beyond the noun or input, read from the resident pages of the mapping.

#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "vm/mug.h"
#include "vm/serialization.h"

namespace {

using vm::mem::NockStack;
using vm::noun::Atom;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::IndirectAtom;
using vm::noun::Noun;

constexpr uint64_t DEFAULT_STACK_WORDS = 53'687'091;
constexpr int ARMS = 1'500'000;

// How far back a reused subtree may lie; 0 for anywhere.
enum class Reuse : uint64_t { Anywhere = 0, Local = 1000 };

class ProgramGenerator {
 public:
  ProgramGenerator(NockStack& stack, Reuse reuse) : stack_(stack), window_(static_cast<uint64_t>(reuse)) {}

  // A core-like noun: [battery payload], the battery a list of arms.
  Noun program() {
    Noun battery = D(0);
    for (int arm = 0; arm < ARMS; ++arm) battery = cell(formula(2 + random_() % 9), battery);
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

  NockStack& stack_;
  uint64_t window_;
  std::mt19937_64 random_{0x5eed};
  std::vector<Noun> shared_;
};

// Words of the stack's mapping that have ever been touched.
uint64_t touched_words(const NockStack& stack) {
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t bytes = stack.size() * 8;
  std::vector<unsigned char> resident((bytes + page - 1) / page);
  mincore(stack.start(), bytes, resident.data());
  uint64_t pages = 0;
  for (unsigned char r : resident) pages += r & 1;
  return pages * page / 8;
}

Atom copy_atom(NockStack& stack, Atom atom) {
  if (atom.is_direct()) return atom;
  const auto words = atom.as_indirect()->as_slice();
  auto [copy, data] = IndirectAtom::new_zeroed(stack, words.size());
  std::memcpy(data, words.data(), words.size() * 8);
  return copy;
}

struct Program {
  explicit Program(Reuse reuse) : noun(ProgramGenerator(stack, reuse).program()) {}

  NockStack stack{DEFAULT_STACK_WORDS, 0};
  Noun noun;
  uint64_t built_words = touched_words(stack);
  uint64_t mugged = vm::mug::mug_u32(stack, noun);
  Atom jammed = vm::serialization::jam(stack, noun);
  uint64_t jam_peak_words = touched_words(stack) - built_words;
  uint64_t jam_bytes = (vm::serialization::met0_usize(jammed) + 7) / 8;
};

// One program at a time, for memory.
Program& program(Reuse reuse) {
  static std::unique_ptr<Program> shared;
  static Reuse built = Reuse::Anywhere;
  if (!shared || built != reuse) {
    shared.reset();
    shared = std::make_unique<Program>(reuse);
    built = reuse;
  }
  return *shared;
}

void set_counters(benchmark::State& state, uint64_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["jam_MB"] = static_cast<double>(bytes) / 1e6;
}

void jam_program(benchmark::State& state, Reuse reuse) {
  Program& p = program(reuse);
  for (auto _ : state) {
    p.stack.frame_push(0);
    benchmark::DoNotOptimize(vm::serialization::jam(p.stack, p.noun));
    p.stack.frame_pop();
  }
  set_counters(state, p.jam_bytes);
  state.counters["noun_words"] = static_cast<double>(p.built_words);
  state.counters["peak_words"] = static_cast<double>(p.jam_peak_words);
}
void cue_program(benchmark::State& state, Reuse reuse) {
  Program& p = program(reuse);
  NockStack stack(DEFAULT_STACK_WORDS, 0);
  const Atom input = copy_atom(stack, p.jammed);
  const uint64_t input_words = touched_words(stack);
  uint64_t peak = 0;
  for (auto _ : state) {
    stack.frame_push(0);
    const auto noun = vm::serialization::cue(stack, input);
    if (!noun) state.SkipWithError("cue failed");
    benchmark::DoNotOptimize(noun);
    stack.frame_pop();
    if (peak == 0) peak = touched_words(stack) - input_words;
  }
  set_counters(state, p.jam_bytes);
  state.counters["peak_words"] = static_cast<double>(peak);
}
// Nouns whose suffixes' mugs cycle, so that cells of one mug differ only far
// down: a list of a million zeros and a chain nested 200,000 deep in the head.
void jam_repeating_mugs(benchmark::State& state, bool chain) {
  NockStack stack(DEFAULT_STACK_WORDS, 0);
  Noun noun = D(0);
  for (int i = 0; i < (chain ? 200'000 : 1'000'000); ++i) {
    noun = chain ? Cell::new_(stack, noun, D(0)) : Cell::new_(stack, D(0), noun);
  }
  uint64_t bytes = 0;
  for (auto _ : state) {
    stack.frame_push(0);
    const Atom jammed = vm::serialization::jam(stack, noun);
    bytes = (vm::serialization::met0_usize(jammed) + 7) / 8;
    stack.frame_pop();
  }
  set_counters(state, bytes);
}

BENCHMARK_CAPTURE(jam_repeating_mugs, List, false)->Name("BM_JamMillionZeros")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(jam_repeating_mugs, Chain, true)->Name("BM_JamDeepChain")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(jam_program, Anywhere, Reuse::Anywhere)->Name("BM_Jam")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(cue_program, Anywhere, Reuse::Anywhere)->Name("BM_Cue")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(jam_program, Local, Reuse::Local)->Name("BM_JamLocal")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(cue_program, Local, Reuse::Local)->Name("BM_CueLocal")->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
