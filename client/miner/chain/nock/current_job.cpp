#include "miner/chain/nock/current_job.h"

#include <utility>

namespace client::miner::chain::nock {

std::shared_ptr<const MiningInfo> CurrentJob::Load() const {
  std::lock_guard hold(mu_);
  return current_.job;
}

// A mined job stays the one to go back to until another is mined.
bool CurrentJob::Replace(std::shared_ptr<const MiningInfo> job) {
  std::lock_guard hold(mu_);
  const bool replaced = current_.job != nullptr;
  if (replaced && (current_.mined || !fallback_.mined)) fallback_ = current_;
  current_ = Entry{std::move(job)};
  return replaced;
}

void CurrentJob::Mined(const std::shared_ptr<const MiningInfo>& job) {
  std::lock_guard hold(mu_);
  if (current_.job == job) current_.mined = true;
}

// An untried job is gone back to once: refused in its turn, it leaves none.
bool CurrentJob::Refuse(const std::shared_ptr<const MiningInfo>& job) {
  std::lock_guard hold(mu_);
  if (current_.job != job || current_.mined) return false;
  current_ = fallback_;
  if (!fallback_.mined) fallback_ = Entry{};
  return true;
}

}  // namespace client::miner::chain::nock
