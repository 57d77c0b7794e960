/*
 * Keeps one decoded task per miner behind a mutex. Its fields are handed out together with the
 * lock, so the caller holds the mutex until it drops the returned Held.
 */
#include "ffi/task_cache.h"

#include <utility>

#include "ffi/slab.h"

namespace ffi::task_cache {
namespace {

// The cache key is the three texts alone; pow_len is not compared.
bool same_texts(const payload::NewMiningTaskPayload& task, const auto& decoded) {
  return task.block_header == decoded.block_header && task.version == decoded.version &&
         task.target == decoded.target;
}

uint64_t words_of(const protocol::MiningData& data) {
  return data.block_header.words() + data.version.words() + data.target.words();
}

}  // namespace

std::expected<TaskCache::Held, std::string> TaskCache::fields(const payload::NewMiningTaskPayload& task,
                                                              uint64_t room) {
  std::unique_lock lock(mutex_);
  // Clearing first means that a decode failing part way leaves nothing held.
  if (!decoded_ || !same_texts(task, *decoded_)) {
    decoded_.reset();
    protocol::MiningData data;
    for (auto [text, slot] : {std::pair{&task.block_header, &data.block_header}, std::pair{&task.version, &data.version},
                              std::pair{&task.target, &data.target}}) {
      auto decoded = slab::slab_from_base64(*text, room);
      if (!decoded) return std::unexpected(std::move(decoded.error()));
      // The three fields share one budget: each decode gets only what the earlier ones left.
      room -= decoded->words();
      *slot = std::move(*decoded);
    }
    decoded_ = Decoded{task.block_header, task.version, task.target, std::move(data)};
  } else if (words_of(decoded_->data) > room) {
    decoded_.reset();
    return std::unexpected(std::string(slab::OUT_OF_ROOM));
  }
  // Because pow_len is not part of the key, it is refreshed on every call, hit or miss.
  decoded_->data.pow_len = task.pow_len;
  return Held{std::move(lock), decoded_->data};
}

}  // namespace ffi::task_cache
