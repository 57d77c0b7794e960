/*
 * Holds the current settings behind an atomic shared pointer, so readers never lock. Writers take
 * turns on writers_, copy the snapshot, apply their change and store the copy. A snapshot already
 * loaded stays valid and unchanged after later updates.
 */
#include "config/shared_config.h"

#include <utility>

namespace client::config {

SharedConfig::SharedConfig(MiningConfig initial)
    : current_(std::make_shared<const MiningConfig>(std::move(initial))) {}

std::shared_ptr<const MiningConfig> SharedConfig::Load() const { return current_.load(); }

std::shared_ptr<const MiningConfig> SharedConfig::PublishLocked(const std::function<void(MiningConfig&)>& change) {
  auto next = std::make_shared<MiningConfig>(*current_.load());
  change(*next);
  std::shared_ptr<const MiningConfig> published = std::move(next);
  current_.store(published);
  return published;
}

std::shared_ptr<const MiningConfig> SharedConfig::Update(const std::function<void(MiningConfig&)>& change) {
  std::lock_guard turn(writers_);
  return PublishLocked(change);
}

void SharedConfig::UpdateAndSave(const std::function<void(MiningConfig&)>& change) {
  std::lock_guard turn(writers_);
  PublishLocked(change)->Save();
}

}  // namespace client::config
