#pragma once
// What `nock-tool eval` prints while a formula runs: each %slog tank rendered
// flat on one line of standard error by the kernel host's renderer, and each
// engine message (flog) as its text.

#include <cstdint>

#include "vm/interpreter.h"

namespace nock_tool {

class StderrSlogger : public vm::interpreter::Slogger {
 public:
  // `limit`: the longest tank text printed; a longer one is refused.
  explicit StderrSlogger(uint64_t limit) : limit_(limit) {}
  void slog(vm::mem::NockStack& stack, uint64_t priority, vm::noun::Noun tank) override;
  void flog(vm::mem::NockStack& stack, vm::noun::Noun cord) override;

 private:
  uint64_t limit_;
};

}  // namespace nock_tool
