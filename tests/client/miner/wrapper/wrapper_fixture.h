/*
 * Supplies doubles for the wrapper tests. RecordingMiner implements the chain miner by storing
 * each path and job under its mutex and counting other calls in atomics, returning results a test
 * can preset. QuickMetrics gives fixed host figures, and JobMessage fills a nock job from an id
 * and header.
 */
#pragma once
// What the miner wrapper's tests share: a coin's miner that records what the
// wrapper asks of it, quick host figures, a loopback web service and a
// wrapper whose facade follows a line list the test serves.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client/fake_engine.h"
#include "client/miner/server/line/list_service.h"
#include "client/miner/server/websocket/pool_fixture.h"
#include "client/utils/loopback_http_server.h"
#include "message/nock/message.pb.h"
#include "miner/server/line/line_list.h"
#include "miner/wrapper.h"

namespace test_support {

namespace base = client::miner::base;
namespace entity = client::entity;

class RecordingMiner : public client::miner::chain::Miner {
 public:
  base::Status AddPath(const std::string& path) override {
    // The hook runs before mu is taken, so it may block or call JobCount without deadlocking; it
    // is read unlocked, hence setting it before start.
    if (onAddPath) onAddPath(path);
    std::lock_guard lock(mu);
    paths.push_back(path);
    // Every path is recorded, the refused one too, before its error is returned.
    if (path == "refused") return std::unexpected<std::string>("no such path");
    return {};
  }
  base::Status AddPlotPath(const entity::Params&) override { return plotPathResult; }
  // One fixed figure for both capacities, so output printing either can be matched against 1234.
  std::uint64_t GetCapacity() override { return 1234; }
  std::uint64_t GetRealCapacity() override { return 1234; }
  void LoadDone() override { ++loadDone; }
  entity::Params MinerStatus() override {
    entity::Params status;
    status.Set("console", {{"speed", "1.00 P/m"}});
    return status;
  }
  base::Status NewMiningInfo(std::shared_ptr<const client::miner::chain::MiningInfo> info) override {
    std::lock_guard lock(mu);
    jobs.push_back(std::move(info));
    return {};
  }
  void ScanPath() override { ++scans; }
  bool ShowMiningInfoLog() override { return true; }
  base::Status Start() override { return startResult; }
  void UpdateStatus() override { ++statusUpdates; }

  std::size_t JobCount() {
    std::lock_guard lock(mu);
    return jobs.size();
  }

  std::mutex mu;
  std::vector<std::string> paths;
  std::function<void(const std::string& path)> onAddPath;  // set before the wrapper starts
  std::vector<std::shared_ptr<const client::miner::chain::MiningInfo>> jobs;
  // Both start as constructed, equal to the {} AddPath returns for an accepted path; a test sets
  // them before Start or AddPlotPath runs.
  base::Status startResult;
  base::Status plotPathResult;
  // Atomic so they can be bumped and read without taking mu.
  std::atomic<int> loadDone{0};
  std::atomic<int> scans{0};
  std::atomic<int> statusUpdates{0};
};

inline client::miner::HostMetrics QuickMetrics() {
  return {.cpuBrand = [] { return std::string("Test CPU"); },
          .cpuUsage = [] { return std::optional<double>(12.34); },
          .memory = [] { return std::optional<client::miner::MemoryFigures>({.total = 2048, .used = 1024, .live = 512}); },
          .localIp = [] { return std::expected<std::string, std::string>("127.0.0.1"); }};
}

// A binary job as the connection hands it over.
inline client::miner::server::basic::Job JobMessage(std::uint32_t id, const std::string& header,
                                                    const std::string& target = "dGd0", std::uint32_t height = 1,
                                                    const std::string& version = "dmVy") {
  nock::MiningInfo job;
  job.set_job_id(id);
  job.set_height(height);
  job.set_block_header(header);
  job.set_version(version);
  job.set_target(target);
  // Only id and header must be given; target, height and version fall back to fixed defaults, and
  // pow_len is always 64.
  job.set_pow_len(64);
  return {job};
}

}  // namespace test_support
