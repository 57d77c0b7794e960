#pragma once
// What `nock-tool eval` prints while a formula runs: each %slog tank rendered
// flat on one line of standard error, as the engine's host logs it, and each
// engine message (flog) as its text.
//
//   [%leaf tape]                      the tape
//   [%rose [p q r] items]             q, the items separated by p, then r
//   [%palm [p q r s] items]           q r, the items separated by p, then s
//   an atom                           its bytes

#include <cstdint>
#include <expected>
#include <string>

#include "vm/interpreter.h"

namespace nock_tool {

// The tank's flat text, at most `limit` bytes; an error names what is
// malformed or says that the text is too long.
std::expected<std::string, std::string> render_tank(vm::noun::Noun tank, uint64_t limit);

class StderrSlogger : public vm::interpreter::Slogger {
 public:
  explicit StderrSlogger(uint64_t limit) : limit_(limit) {}
  void slog(vm::mem::NockStack& stack, uint64_t priority, vm::noun::Noun tank) override;
  void flog(vm::mem::NockStack& stack, vm::noun::Noun cord) override;

 private:
  uint64_t limit_;
};

}  // namespace nock_tool
