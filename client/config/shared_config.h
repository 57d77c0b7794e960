#pragma once
// The process's configuration, shared by every thread as immutable
// snapshots. A reader takes the current snapshot and keeps it for as long as
// it needs a consistent view; a change copies the current snapshot, edits
// the copy and publishes it whole, so no reader ever sees a record being
// edited.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "config/mining_config.h"

namespace client::config {

class SharedConfig {
 public:
  explicit SharedConfig(MiningConfig initial = {});

  std::shared_ptr<const MiningConfig> Load() const;

  // Publishes the current snapshot changed by `change`. Writers take turns,
  // so concurrent changes of different fields are all kept.
  std::shared_ptr<const MiningConfig> Update(const std::function<void(MiningConfig&)>& change);

  // Update, then writes the new snapshot to its file within the same turn,
  // so saves never overlap and the file ends with the latest snapshot.
  void UpdateAndSave(const std::function<void(MiningConfig&)>& change);

 private:
  std::shared_ptr<const MiningConfig> PublishLocked(const std::function<void(MiningConfig&)>& change);

  std::mutex writers_;  // one change at a time
  std::atomic<std::shared_ptr<const MiningConfig>> current_;
};

}  // namespace client::config
