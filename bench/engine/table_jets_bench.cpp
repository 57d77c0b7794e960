// The table extension jets on tables of 2^12 and 2^15 rows: the compute
// table's extension from a trace of every opcode and its mega-extension, the
// memory table's extension from a random noun and its mega-extension.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench_support.h"
#include "prover_jets/jets/compute_table_jets_v2.h"
#include "prover_jets/jets/memory_table_jets_v2.h"
#include "vm/interpreter.h"

namespace {

using vm::noun::D;
using vm::noun::Noun;

// P is 2^64 - 2^32 + 1. Random words are taken modulo P, so every generated word is below P.
constexpr uint64_t P = 0xffff'ffff'0000'0001ULL;

class TableBench {
 public:
  // Benchmarks pass the row count as the seed, so each size gets its own reproducible input.
  explicit TableBench(uint64_t seed)
      : context(vm::mem::NockStack(uint64_t{1} << 27, 0), nullptr), random(seed) {}

  Noun t(std::initializer_list<Noun> nouns) { return bench_support::tuple(context, nouns); }
  Noun word() { return vm::noun::Atom::new_from_u64(context.stack, random() % P); }

  // A list of `count` random one-word challenges.
  Noun chals(size_t count) {
    Noun list = D(0);
    // Consing each new challenge onto the list gives a null-terminated list of count random words.
    for (size_t k = 0; k < count; ++k) list = t({word(), list});
    return list;
  }
  // [0 mary] of len rows of step random words; `fill` may rewrite each row.
  template <class Fill>
  Noun table(uint64_t step, uint64_t len, Fill fill) {
    // The atom has one word beyond the step*len row words.
    auto [atom, data] = vm::noun::IndirectAtom::new_zeroed(context.stack, step * len + 1);
    for (uint64_t r = 0; r < len; ++r) {
      for (uint64_t c = 0; c < step; ++c) data[r * step + c] = random() % P;
      // fill gets a pointer to the row's first word after the random fill, so it overwrites only
      // the columns it chooses.
      fill(data + r * step);
    }
    // The extra top word is set to 1. If the last row words are zero, the row data still keeps its
    // full length.
    data[step * len] = 1;
    // The result has the shape [0 step len atom].
    return t({D(0), D(step), D(len), atom.as_noun()});
  }
  // A noun of `cells` cells, none shared, random leaves: random pairs of a
  // working set joined until one noun is left.
  Noun random_noun(uint64_t cells) {
    std::vector<Noun> pool;
    // Starting from cells+1 leaves, each join takes two entries and adds one. It takes exactly
    // cells joins to reach one noun. For example, 3 leaves become 2 entries, then 1, making 2
    // cells.
    for (uint64_t k = 0; k <= cells; ++k) pool.push_back(word());
    const auto take = [&] {
      // The random pick is swapped to the back and popped, a constant-time removal that does not
      // keep order.
      std::swap(pool[random() % pool.size()], pool.back());
      const Noun taken = pool.back();
      pool.pop_back();
      return taken;
    };
    // Every entry is taken exactly once, so no subnoun appears twice in the result.
    while (pool.size() > 1) {
      const Noun head = take();
      const Noun tail = take();
      pool.push_back(t({head, tail}));
    }
    return pool.back();
  }

  void run(benchmark::State& state, vm::jets::Jet jet, Noun sample, uint64_t items) {
    // The sample is wrapped in a gate and handed to run_jet. Items processed counts the rows (or
    // cells) per iteration.
    bench_support::run_jet(state, context, jet, bench_support::gate(context, sample));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(items));
  }

  vm::interpreter::Context context;
  std::mt19937_64 random;
};

// A trace of `groups` reductions cycling through the opcodes, on a subject
// of 16 leaves.
Noun trace(TableBench& b, uint64_t groups) {
  Noun subject = b.word();
  // Folding 15 more random words onto the first gives a left-nested subject of 16 leaves.
  for (int k = 0; k < 15; ++k) subject = b.t({subject, b.word()});
  const Noun x = b.t({D(0), D(2)});
  const Noun y = b.t({D(1), D(5)});
  const Noun formulas[] = {
      b.t({D(0), D(6)}),          b.t({D(1), D(5)}),       b.t({D(2), x, y}),
      b.t({D(3), x}),             b.t({D(4), x}),          b.t({D(5), x, y}),
      b.t({D(6), x, y, x}),       b.t({D(7), x, y}),       b.t({D(8), x, y}),
      b.t({D(9), D(2), x}),       b.t({x, y}),
  };
  // FURTHER[k] is how many random pair entries follow the triple of subject, formula k and a
  // random word. For example, group 2 uses formula 2 and adds 2 pairs, so it has 5 entries.
  constexpr uint64_t FURTHER[] = {0, 0, 2, 1, 1, 2, 3, 1, 2, 2, 2};
  std::vector<Noun> entries;
  for (uint64_t g = 0; g < groups; ++g) {
    // The groups cycle through the 11 formulas in order: group 11 uses formula 0 again.
    const size_t k = g % std::size(formulas);
    entries.insert(entries.end(), {subject, formulas[k], b.word()});
    for (uint64_t q = 0; q < FURTHER[k]; ++q) entries.push_back(b.t({b.word(), b.word()}));
  }
  Noun list = D(0);
  // Walking the entries backwards makes the consed list read in insertion order.
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) list = b.t({*e, list});
  return list;
}

void BM_ComputeExtend(benchmark::State& state) {
  const auto rows = static_cast<uint64_t>(state.range(0));
  TableBench b(rows);
  // The sample is [table chals trace 0], with 11 random columns per row, 42 challenges and one
  // trace group per row.
  const Noun sample = b.t({b.table(11, rows, [](uint64_t*) {}), b.chals(42), trace(b, rows), D(0)});
  b.run(state, prover_jets::jets::compute_table_jets_v2::compute_v2_extend_jet, sample, rows);
}

void BM_ComputeMegaExtend(benchmark::State& state) {
  const auto rows = static_cast<uint64_t>(state.range(0));
  TableBench b(rows);
  uint64_t op = 0;
  // Column 0 is zeroed and columns 1 to 10 are one-hot. op cycles through 0..9 and sets column
  // op+1, so row 0 marks column 1, row 9 marks column 10 and row 10 marks column 1 again.
  const Noun table = b.table(176, rows, [&](uint64_t* row) {
    row[0] = 0;
    for (uint64_t k = 1; k <= 10; ++k) row[k] = k == op + 1;
    op = (op + 1) % 10;
  });
  b.run(state, prover_jets::jets::compute_table_jets_v2::compute_v2_mega_extend_jet,
        b.t({table, b.chals(78), D(0)}), rows);
}

void BM_MemoryExtend(benchmark::State& state) {
  const auto cells = static_cast<uint64_t>(state.range(0));
  TableBench b(cells);
  // random_noun(cells - 1) builds cells - 1 cells, for example 4095 for the 2^12 run. It sits in
  // the fourth slot of a five-element roots tuple.
  const Noun roots = b.t({D(0), D(0), D(0), b.random_noun(cells - 1), D(0)});
  b.run(state, prover_jets::jets::memory_table_jets_v2::memory_v2_extend_jet,
        b.t({b.table(14, cells, [](uint64_t*) {}), b.chals(42), roots}), cells);
}

void BM_MemoryMegaExtend(benchmark::State& state) {
  const auto rows = static_cast<uint64_t>(state.range(0));
  TableBench b(rows);
  const Noun table = b.table(44, rows, [](uint64_t* row) {
    // Columns 6 and 7 are cut to their low bit, so they hold only 0 or 1.
    row[6] = row[6] & 1;
    row[7] = row[7] & 1;
  });
  // Only a small noun of 8 cells is passed here, whatever the row count.
  const Noun roots = b.t({D(0), D(0), D(0), b.random_noun(8), D(0)});
  b.run(state, prover_jets::jets::memory_table_jets_v2::memory_v2_mega_extend_jet,
        b.t({table, b.chals(78), roots}), rows);
}

BENCHMARK(BM_ComputeExtend)->Arg(1 << 12)->Arg(1 << 15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeMegaExtend)->Arg(1 << 12)->Arg(1 << 15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryExtend)->Arg(1 << 12)->Arg(1 << 15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryMegaExtend)->Arg(1 << 12)->Arg(1 << 15)->Unit(benchmark::kMillisecond);

}  // namespace
