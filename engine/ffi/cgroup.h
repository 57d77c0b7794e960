#pragma once
// The CPU limit of the process's control group: the cpu controller's quota
// divided by its period, rounded up. The group is found through
// proc/self/cgroup and proc/self/mountinfo; version 2 keeps the limit in
// cpu.max ("150000 100000" or "max 100000"), version 1 in cpu.cfs_quota_us
// (-1: none) and cpu.cfs_period_us. Every path is read below `root`, which is
// "/" for the running process and a fixture tree in tests.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace ffi::cgroup {

// nullopt when there is no quota, the quota is unlimited or a file is unreadable.
std::optional<uint64_t> cpu_limit(const std::filesystem::path& root);

}  // namespace ffi::cgroup
