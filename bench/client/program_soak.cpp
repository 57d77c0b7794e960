// The miner program left alone on a bad network: the built miner with the
// stand-in kernel follows the line-list tool to the test-pool program, which
// drops every connection every NOCK_SOAK_DROP_EVERY seconds (5 by default),
// for NOCK_SOAK_SECONDS seconds (600 by default). The miner's resident
// memory, threads and open file descriptors are sampled every second; after a
// warm-up of a tenth of the run the benchmark reports them at the start, at
// the end and at their highest, with the miner's crashes (an end before the
// stop signal, or another exit status than 0 after it), the reconnections it
// made, how its submissions ended (answered, timed out, dropped at the stop)
// and the pool's accepted and refused proofs. A sound miner shows flat
// memory, threads and descriptors, 0 crashes, next to no submissions timed
// out and 0 refused.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "client/log_lines.h"
#include "client/program/pool_run.h"
#include "client/program/subprocess.h"
#include "proc_status.h"

namespace {

using bench_support::kMiB;
using test_support::Subprocess;

const std::filesystem::path kPoolProgram = NOCK_BINARY_DIR "/tools/test-pool/test-pool";

// A positive number of seconds from the environment, else the default.
long SecondsFrom(const char* name, long fallback) {
  const char* text = std::getenv(name);
  const long seconds = text ? std::strtol(text, nullptr, 10) : 0;
  return seconds > 0 ? seconds : fallback;
}

// The miner's submissions whose last line says they ended with `error`.
double SubmissionsFailedWith(const std::string& log, std::string_view error) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = std::min(log.find('\n', at), log.size());
    const std::string_view line(log.data() + at, end - at);
    if (line.find("msg=\"submit proof error\"") != line.npos && line.find(error) != line.npos) ++count;
    at = end + 1;
  }
  return static_cast<double>(count);
}

struct Sample {
  double residentBytes = 0;
  double threads = 0;
  double descriptors = 0;
};

// The process's resident memory and threads from /proc/<pid>/status, and its
// open descriptors from /proc/<pid>/fd; none when it has gone.
std::optional<Sample> SampleOf(pid_t pid) {
  const std::string process = std::to_string(pid);
  const auto resident = bench_support::StatusField("VmRSS", process);
  const auto threads = bench_support::StatusField("Threads", process);
  if (!resident || !threads) return std::nullopt;
  Sample sample{.residentBytes = *resident, .threads = *threads};
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/" + process + "/fd", error); !error && it != decltype(it){};
       it.increment(error)) {
    ++sample.descriptors;
  }
  return sample;
}

// The pool's accepted and refused proofs, from the figures it prints when it
// stops.
std::pair<double, double> PoolVerdicts(const std::string& out) {
  const std::size_t at = out.rfind(" requests, ");
  std::size_t accepted = 0, refused = 0;
  if (at != std::string::npos) {
    std::sscanf(out.c_str() + at, " requests, %zu proofs accepted, %zu refused", &accepted, &refused);
  }
  return {static_cast<double>(accepted), static_cast<double>(refused)};
}

void ProgramSoak(benchmark::State& state) {
  const auto length = std::chrono::seconds(SecondsFrom("NOCK_SOAK_SECONDS", 600));
  const std::string dropEvery = std::to_string(SecondsFrom("NOCK_SOAK_DROP_EVERY", 5));
  const auto dir = std::filesystem::temp_directory_path() / ("nock-soak-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto loopbackOnly = test_support::LoopbackOnly();
  for (auto _ : state) {
    Subprocess pool(kPoolProgram, {"--drop-every", dropEvery, std::to_string(test_support::FreePort())}, dir,
                    loopbackOnly, dir / "pool");
    if (!pool.WaitForOutput("listening on ")) {
      state.SkipWithError("the test pool did not start");
      break;
    }
    const std::string poolOut = pool.Out();
    const std::size_t urlAt = poolOut.find("ws://");
    const auto lines = test_support::ServeLine(dir, poolOut.substr(urlAt, poolOut.find('\n', urlAt) - urlAt), "5000",
                                               "soak.yaml", "minerName: soak-rig\n");
    const auto miner = test_support::StartMiner(dir, "soak.yaml", std::to_string(state.range(0)));

    const auto start = std::chrono::steady_clock::now();
    std::optional<Sample> warm, last;
    Sample highest;
    bool crashed = false;
    while (std::chrono::steady_clock::now() - start < length) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const auto sample = SampleOf(miner->Pid());
      if (!sample || miner->Wait(std::chrono::milliseconds(0)) != -1) {
        crashed = true;
        break;
      }
      if (std::chrono::steady_clock::now() - start < length / 10) continue;
      if (!warm) warm = sample;
      last = sample;
      highest = {std::max(highest.residentBytes, sample->residentBytes), std::max(highest.threads, sample->threads),
                 std::max(highest.descriptors, sample->descriptors)};
    }
    miner->Signal(SIGINT);
    crashed = crashed || miner->Wait() != 0;
    pool.Signal(SIGINT);
    pool.Wait();
    lines->Signal(SIGINT);
    lines->Wait();

    const auto [accepted, refused] = PoolVerdicts(pool.Out());
    state.counters["crashes"] = crashed ? 1 : 0;
    state.counters["accepted"] = accepted;
    state.counters["refused"] = refused;
    const std::string log = miner->Out();
    state.counters["reconnects"] = static_cast<double>(test_support::Occurrences(log, "msg=\"connect success\"")) - 1;
    state.counters["answered"] = static_cast<double>(test_support::Occurrences(log, "msg=\"submit proof\""));
    state.counters["timed_out"] = SubmissionsFailedWith(log, "error=\"request timed out\"");
    state.counters["dropped_at_stop"] = SubmissionsFailedWith(log, "error=\"dropped at shutdown\"");
    if (warm && last) {
      state.counters["rss_warm_MiB"] = warm->residentBytes / kMiB;
      state.counters["rss_end_MiB"] = last->residentBytes / kMiB;
      state.counters["rss_max_MiB"] = highest.residentBytes / kMiB;
      state.counters["threads_warm"] = warm->threads;
      state.counters["threads_max"] = highest.threads;
      state.counters["fds_warm"] = warm->descriptors;
      state.counters["fds_max"] = highest.descriptors;
    }
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(ProgramSoak)->Arg(2)->ArgName("threads")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
