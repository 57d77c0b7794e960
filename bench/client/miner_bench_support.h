#pragma once
// What the miner benchmarks share: the wrapper's side, doing nothing, and
// jobs for the stand-in kernel.

#include <memory>
#include <string_view>

#include "jobs.h"
#include "miner/base/service.h"
#include "miner/chain/nock/mining_info.h"
#include "program/linked_engine.h"

namespace bench_support {

// Every operation does nothing, and a request is answered at once with empty
// data.
class QuietService : public client::miner::base::Service {
 public:
  std::uint32_t GetUid() override { return 0; }
  std::int64_t GetUploadPubKeyInterval() override { return 14400; }
  std::shared_ptr<const client::miner::server::line::Line> Line() override { return nullptr; }
  std::expected<client::entity::BinaryMessage, client::miner::base::Error> Request(
      std::span<const std::uint8_t>, client::constDef::CoinName, const std::function<void()>& waiting) override {
    waiting();
    return client::entity::BinaryMessage();
  }
  void SendBinary(std::span<const std::uint8_t>) override {}
  void Status(client::utils::Map) override {}
  std::int64_t StatusInterval() override { return 60000; }
  void Stop() override {}
  void Submit(client::utils::Map) override {}
  void SubmitProof(std::span<const std::uint8_t>) override {}
};

// Job 1 for the stand-in kernel in `mode` (test_pool::kFindMode, kMissMode).
inline std::shared_ptr<client::miner::chain::nock::MiningInfo> StandInJob(std::string_view mode) {
  auto job = std::make_shared<client::miner::chain::nock::MiningInfo>(client::program::LinkedEngine());
  (void)job->Parse({test_pool::StandInRecord(1, mode)});
  return job;
}

}  // namespace bench_support
