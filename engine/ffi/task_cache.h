#pragma once
// The fields of the last task a miner's steps decoded (block header, version
// and target: Base64, then cue), kept while its steps bring the same three
// texts, so that a job is decoded once and not at every attempt, by every
// thread. Steps on one miner may come from several threads: they take turns
// with the nouns, since copying them into a candidate lends them to the copy.

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>

#include "ffi/payload.h"
#include "ffi/protocol.h"

namespace ffi::task_cache {

class TaskCache {
 public:
  // A task's decoded fields, and the lock that keeps them for their holder.
  struct Held {
    std::unique_lock<std::mutex> lock;
    const protocol::MiningData& data;
  };

  // The fields of `task` with its pow_len: the ones held when its three texts
  // are the ones held, else decoded now, in the order block_header, version,
  // target, and held in place of the last. Either way their nouns may take
  // at most `room` words together. On failure the reader's text for the first
  // field that failed (slab::OUT_OF_ROOM when the room ran out), and nothing
  // is held any more.
  std::expected<Held, std::string> fields(const payload::NewMiningTaskPayload& task, uint64_t room);

 private:
  struct Decoded {
    std::string block_header;
    std::string version;
    std::string target;
    protocol::MiningData data;
  };

  std::mutex mutex_;
  std::optional<Decoded> decoded_;
};

}  // namespace ffi::task_cache
