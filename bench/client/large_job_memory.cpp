// The built miner's resident memory around the largest job it takes: with
// the stand-in kernel and the default stack, it mines a job of the loopback
// test pool, then job 2, whose block header is the longest chain
// [0 [0 ... [0 0]]] whose text the miner accepts (every attempt finds a
// proof that carries the header), then job 3, a normal job again. Reported:
// the resident memory before job 2, at its highest while job 2 is mined
// (until the pool has two proofs of it for each thread), and 10 s after job
// 3 was sent, with the proofs of jobs 2 and 3. A sound miner comes back to
// about its figure before job 2, and mines job 3.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "client/program/pool_run.h"
#include "miner/chain/nock/mining_info.h"
#include "proc_status.h"

namespace {

using bench_support::kMiB;
using Clock = std::chrono::steady_clock;

// The longest chain whose noun text stays within the miner's cap: jam
// writes 4 bits a cell and 2 for the last atom, and Base64 takes 4
// characters for each 3 bytes.
std::size_t CellsAtTheCap() {
  const std::size_t bytes = client::miner::chain::nock::kMaxNounText / 4 * 3;
  return (8 * bytes - 2) / 4;
}
std::size_t TextBytes(std::size_t cells) { return (((4 * cells + 2) + 7) / 8 + 2) / 3 * 4; }

// The job id of a proof the pool received.
std::uint32_t JobOf(const test_pool::SeenRequest& request) {
  auto message = client::entity::BinaryMessage::Reader(request.message);
  nock::Submit::Request proof;
  if (message.ReadUInt() != service::Proof || !message.ReadProtoMessage(proof)) return 0;
  return proof.job_id();
}

// The resident bytes of `pid`, sampled every 50 ms until `done` holds or
// `limit` has passed: the last sample and the highest.
struct Resident {
  double last = 0;
  double highest = 0;
};
template <class Done>
Resident SampleUntil(pid_t pid, Done done, std::chrono::seconds limit) {
  Resident resident;
  for (const auto end = Clock::now() + limit; Clock::now() < end;) {
    resident.last = bench_support::StatusField("VmRSS", std::to_string(pid)).value_or(0);
    resident.highest = std::max(resident.highest, resident.last);
    if (done()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return resident;
}

void LargeJobMemory(benchmark::State& state) {
  const auto threads = static_cast<std::size_t>(state.range(0));
  const auto dir = std::filesystem::temp_directory_path() / ("nock-large-job-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::size_t cells = CellsAtTheCap();
  const test_pool::Bytes largeJob = test_pool::DeepHeaderJob(2, cells);
  for (auto _ : state) {
    std::atomic<std::size_t> proofs[4] = {};
    test_pool::Pool pool(test_pool::BuiltInKeysPool(test_pool::StandInJob(1)));
    pool.OnRequest([&](const test_pool::SeenRequest& request) {
      const std::uint32_t job = JobOf(request);
      if (job < std::size(proofs)) ++proofs[job];
      return test_pool::ReplyFrame(request.id, true, {});
    });
    pool.Listen();
    const auto lines = test_support::ServeLine(dir, pool.Url(), "10000", "large.yaml", "");
    const auto miner = test_support::StartMiner(dir, "large.yaml", std::to_string(threads), "80");
    const pid_t pid = miner->Pid();

    const auto mined = [&](std::uint32_t job, std::size_t count) {
      return [&proofs, job, count] { return proofs[job] >= count; };
    };
    SampleUntil(pid, mined(1, 10 * threads), std::chrono::seconds(60));
    const Resident before = SampleUntil(pid, [] { return false; }, std::chrono::seconds(2));

    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
    pool.SendJob(largeJob);
    const auto sent = Clock::now();
    const Resident during = SampleUntil(pid, mined(2, 2 * threads), std::chrono::seconds(300));
    const double large = std::chrono::duration<double>(Clock::now() - sent).count();
    const double peak = std::max(during.highest, bench_support::StatusField("VmHWM", std::to_string(pid)).value_or(0));

    pool.SendJob(test_pool::StandInJob(3));
    const Resident after = SampleUntil(pid, [] { return false; }, std::chrono::seconds(10));

    miner->Signal(SIGINT);
    state.counters["exit_status"] = miner->Wait();
    lines->Signal(SIGINT);
    lines->Wait();
    pool.Stop();

    state.counters["rss_before_MiB"] = before.last / kMiB;
    state.counters["rss_peak_MiB"] = peak / kMiB;
    state.counters["rss_after_MiB"] = after.last / kMiB;
    state.counters["large_job_s"] = large;
    state.counters["proofs_2"] = static_cast<double>(proofs[2]);
    state.counters["proofs_3"] = static_cast<double>(proofs[3]);
  }
  state.counters["header_cells"] = static_cast<double>(cells);
  state.counters["header_text_bytes"] = static_cast<double>(TextBytes(cells));
  std::filesystem::remove_all(dir);
}
BENCHMARK(LargeJobMemory)->Arg(1)->Arg(8)->ArgName("threads")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
