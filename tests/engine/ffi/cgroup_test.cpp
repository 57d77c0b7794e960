#include "ffi/cgroup.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>

#include "ffi/cpu.h"

namespace ffi::cgroup {
namespace {

namespace fs = std::filesystem;

// A fixture tree standing in for "/": proc/self/cgroup, proc/self/mountinfo
// and the group's files.
struct CgroupTree {
  fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "nock_cgroup_XXXXXX").string();
    return fs::path(mkdtemp(pattern.data()));
  }();
  ~CgroupTree() { fs::remove_all(root); }

  void write(const std::string& path, const std::string& contents) {
    const fs::path file = root / path;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << contents;
  }
  void version2(const std::string& cpu_max) {
    write("proc/self/cgroup", "0::/user.slice/job\n");
    write("proc/self/mountinfo",
          "24 1 0:22 / /sys/fs/cgroup rw,nosuid shared:9 - cgroup2 cgroup2 rw,nsdelegate\n");
    if (!cpu_max.empty()) write("sys/fs/cgroup/user.slice/job/cpu.max", cpu_max);
  }
  void version1(const std::string& quota, const std::string& period) {
    write("proc/self/cgroup", "5:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n0::/\n");
    write("proc/self/mountinfo",
          "30 25 0:26 / /sys/fs/cgroup/memory rw shared:11 - cgroup cgroup rw,memory\n"
          "31 25 0:27 /docker/abc /sys/fs/cgroup/cpu,cpuacct rw shared:12 - cgroup cgroup rw,cpu,cpuacct\n");
    write("sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", quota);
    write("sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", period);
  }
};

TEST(CgroupCpuLimit, Version2QuotaOverPeriodRoundedUp) {
  const struct {
    const char* cpu_max;
    std::optional<uint64_t> limit;
  } cases[] = {{"150000 100000\n", 2},
               {"200000 100000\n", 2},
               {"50000 100000\n", 1},
               {"max 100000\n", std::nullopt},
               {"garbage\n", std::nullopt},
               {"", std::nullopt}};
  for (const auto& c : cases) {
    CgroupTree tree;
    tree.version2(c.cpu_max);
    EXPECT_EQ(cpu_limit(tree.root), c.limit) << c.cpu_max;
  }
}

TEST(CgroupCpuLimit, Version1GroupBelowTheMountRoot) {
  const struct {
    const char* quota;
    std::optional<uint64_t> limit;
  } cases[] = {{"150000\n", 2}, {"400000\n", 4}, {"-1\n", std::nullopt}};
  for (const auto& c : cases) {
    CgroupTree tree;
    tree.version1(c.quota, "100000\n");
    EXPECT_EQ(cpu_limit(tree.root), c.limit) << c.quota;
  }
}

TEST(CgroupCpuLimit, NoFilesNoLimit) {
  CgroupTree tree;
  EXPECT_EQ(cpu_limit(tree.root), std::nullopt);
}

TEST(LogicalCpuCount, LimitCappedByTheThreadsCpus) {
  const uint64_t cpus = cpu::thread_cpu_list()->size();
  EXPECT_EQ(cpu::logical_cpu_count(std::nullopt), cpus);
  EXPECT_EQ(cpu::logical_cpu_count(1), 1u);
  EXPECT_EQ(cpu::logical_cpu_count(cpus + 5), cpus);
}

}  // namespace
}  // namespace ffi::cgroup
