#pragma once
// WordLog: words about to be overwritten in place, each with the value it
// held, so that all of them can be put back. A walk that lends itself the
// nouns it reads (forwarding words written over them) logs what it writes.
//
// Entries go into blocks that never move, each twice the one before, so a long
// log is never copied as it grows, and its large blocks go onto huge pages.

#include <cstdint>
#include <vector>

namespace vm::word_log {

class WordLog {
 public:
  WordLog() = default;
  WordLog(const WordLog&) = delete;
  WordLog& operator=(const WordLog&) = delete;
  // Releases the entries; puts nothing back.
  ~WordLog();

  // Records what `word` holds, before the caller writes over it.
  void save(uint64_t* word) {
    if (cursor_ == end_) [[unlikely]] grow();
    *cursor_++ = {word, *word};
  }
  // Puts back every recorded word, the latest first (so a word saved twice
  // gets its first value), and empties the log.
  void restore();

 private:
  struct Saved {
    uint64_t* word;
    uint64_t value;
  };
  struct Block {
    Saved* entries;
    uint64_t capacity;
  };

  void grow();
  void release();

  std::vector<Block> blocks_;
  Saved* cursor_ = nullptr;
  Saved* end_ = nullptr;
};

}  // namespace vm::word_log
