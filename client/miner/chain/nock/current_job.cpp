#include "miner/chain/nock/current_job.h"

#include <utility>

namespace client::miner::chain::nock {

std::shared_ptr<const MiningInfo> CurrentJob::Load() const {
  std::lock_guard hold(mu_);
  return current_.job;
}

bool CurrentJob::Replace(std::shared_ptr<const MiningInfo> job) {
  std::lock_guard hold(mu_);
  previous_ = std::exchange(current_, Entry{std::move(job)});
  return previous_.job != nullptr;
}

void CurrentJob::Mined(const std::shared_ptr<const MiningInfo>& job) {
  std::lock_guard hold(mu_);
  if (current_.job == job) current_.mined = true;
}

bool CurrentJob::Refuse(const std::shared_ptr<const MiningInfo>& job) {
  std::lock_guard hold(mu_);
  if (current_.job != job || current_.mined) return false;
  current_ = std::exchange(previous_, Entry{});
  return true;
}

}  // namespace client::miner::chain::nock
