// The built miner's mining threads follow the CPUs the process may use: run
// under an affinity mask of one CPU, it mines on one thread by default and
// lowers a flag of 100000 threads to 4.
#include <gtest/gtest.h>
#include <sched.h>

#include "client/log_lines.h"
#include "client/program/pool_run.h"
#include "client/temp_dir.h"

namespace {

using test_pool::Pool;

// The calling thread, and the processes it starts, run on one CPU of its
// mask until the object goes.
class OnOneCpu {
 public:
  OnOneCpu() {
    ::sched_getaffinity(0, sizeof saved_, &saved_);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &saved_)) ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ::sched_setaffinity(0, sizeof one, &one);
  }
  ~OnOneCpu() { ::sched_setaffinity(0, sizeof saved_, &saved_); }
  OnOneCpu(const OnOneCpu&) = delete;
  OnOneCpu& operator=(const OnOneCpu&) = delete;

 private:
  cpu_set_t saved_;
};

class ThreadCountTest : public TempDirTest {};

TEST_F(ThreadCountTest, OnOneCpuTheMinerMinesOnOneThreadAndBoundsTheFlagAt4) {
  Pool pool(test_pool::BuiltInKeysPool(test_pool::StandInJob(1)));
  pool.Listen();
  const auto lines = test_support::ServeLine(dir_, pool.Url(), "10000", "count.yaml", "");
  {
    const OnOneCpu pinned;
    const auto miner = test_support::StartMiner(dir_, "count.yaml", "0");
    ASSERT_TRUE(miner->WaitForOutput("msg=\"start mining\"")) << miner->Out();
    EXPECT_TRUE(test_support::HasLine(miner->Out(), {"msg=\"start mining\"", "thread_num=1"})) << miner->Out();
    ASSERT_TRUE(Pool::WaitUntil([&] { return pool.Proofs().accepted >= 1; })) << miner->Out();
  }
  std::filesystem::remove(dir_ / "miner.out");  // the next miner's, once it starts
  const OnOneCpu pinned;
  const auto miner = test_support::StartMiner(dir_, "count.yaml", "100000");
  ASSERT_TRUE(miner->WaitForOutput("msg=\"start mining\"")) << miner->Out();
  const std::string log = miner->Out();
  EXPECT_TRUE(test_support::HasLine(
      log, {"level=warning msg=\"thread count lowered\"", "logical_cpus=1", "thread_num=4", "threads=100000"}))
      << log;
  EXPECT_TRUE(test_support::HasLine(log, {"msg=\"start mining\"", "thread_num=4"})) << log;
}

}  // namespace
