// Error lines written by many threads at once, as when every submission in
// flight times out together: each line names its three calling functions,
// found from the thread's own stack. Each iteration starts 64 threads that
// write 10,000 error lines between them into a log file. Reports the cost per
// line and the resident memory: what logging's set-up took, what the bursts
// added on top of it (about 0 while the caller fields cost a bounded amount)
// and the process's peak.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <barrier>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "logging/logging.h"
#include "proc_status.h"

namespace {

using bench_support::kMiB;
using bench_support::StatusField;

constexpr int kThreads = 64;
constexpr int kLines = 10000;

// A few frames deep, like a submission that logs its failure.
[[gnu::noinline]] void LogTimeout(int line) {
  client::logging::CPrint(client::logging::kError, "submit proof fail",
                          {{"error", "request timed out"}, {"line", line}});
}

[[gnu::noinline]] void SubmitLines(int first, int count) {
  for (int line = first; line < first + count; ++line) LogTimeout(line);
}

void Burst() {
  std::barrier start(kThreads);
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    const int first = t * kLines / kThreads;
    const int count = (t + 1) * kLines / kThreads - first;
    threads.emplace_back([&start, first, count] {
      start.arrive_and_wait();
      SubmitLines(first, count);
    });
  }
}

void ErrorLineBurst(benchmark::State& state) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("error_line_burst." + std::to_string(::getpid()));
  const double beforeSetUp = StatusField("VmRSS").value_or(0);
  // Shared loggers: lines go to the file only, not to the terminal.
  client::logging::Init(directory.string(), "bench.log", "info", 0, true);
  const double afterSetUp = StatusField("VmRSS").value_or(0);
  for (auto _ : state) Burst();
  const double afterBursts = StatusField("VmRSS").value_or(0);
  state.counters["seconds_per_line"] = benchmark::Counter(static_cast<double>(state.iterations()) * kLines,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["set_up_MiB"] = (afterSetUp - beforeSetUp) / kMiB;
  state.counters["burst_growth_MiB"] = (afterBursts - afterSetUp) / kMiB;
  state.counters["resident_MiB"] = afterBursts / kMiB;
  state.counters["peak_MiB"] = StatusField("VmHWM").value_or(0) / kMiB;
  std::filesystem::remove_all(directory);
}
BENCHMARK(ErrorLineBurst)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
