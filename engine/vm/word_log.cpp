/*
 * Saves words in doubling blocks of two-word entries. restore writes them back from the newest
 * entry down and frees every block.
 */
#include "vm/word_log.h"

#include "vm/words.h"

namespace vm::word_log {

WordLog::~WordLog() { release(); }

void WordLog::restore() {
  for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) {
    // Only the newest block is partly filled, up to cursor_.
    const Saved* end = block == blocks_.rbegin() ? cursor_ : block->entries + block->capacity;
    for (const Saved* entry = end; entry != block->entries;) {
      --entry;
      *entry->word = entry->value;
    }
  }
  release();
}

void WordLog::grow() {
  const uint64_t capacity = blocks_.empty() ? 64 : blocks_.back().capacity * 2;
  // Two words per entry; release passes the same count so words::release frees by the matching
  // path.
  auto* entries = reinterpret_cast<Saved*>(words::allocate(capacity * 2));
  blocks_.push_back({entries, capacity});
  cursor_ = entries;
  end_ = entries + capacity;
}

void WordLog::release() {
  for (const Block& block : blocks_) words::release(reinterpret_cast<uint64_t*>(block.entries), block.capacity * 2);
  blocks_.clear();
  cursor_ = nullptr;
  end_ = nullptr;
}

}  // namespace vm::word_log
