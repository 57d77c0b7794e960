/*
 * Implements the shared cancel counter as compare-and-swap loops over one atomic. cancel negates a
 * positive count, enter raises a non-negative one, and leave moves the value one step toward zero
 * from either sign. Each loop retries when another thread changed the counter between the read and
 * the exchange.
 */
#include "vm/interpreter/cancel.h"

#include "vm/debug.h"
#include "vm/log.h"

namespace vm::interpreter {
namespace {

constexpr std::string_view LOG_TARGET = "vm::interpreter";

void trace_event(std::string_view message) { log::emit(log::Level::Trace, LOG_TARGET, message); }

}  // namespace

NockCancelToken::NockCancelToken() : record_(std::make_shared<std::atomic<int64_t>>(0)) {}

bool NockCancelToken::cancel() const {
  while (true) {
    int64_t status = record_->load();
    if (status == 0) {
      trace_event("nock cancellation: already idle");
      return false;
    }
    if (status < 0) {
      trace_event("nock cancellation: already cancelled");
      return false;
    }
    trace_event("Nock cancellation: cancelling");
    // A raced enter or leave fails the exchange and the loop rereads. For example, 2 becomes -2,
    // and two leaves then bring it back to 0.
    if (record_->compare_exchange_strong(status, -status)) return true;
  }
}

bool NockCancelToken::enter() const {
  int64_t status = record_->load();
  while (true) {
    // Refusing without counting keeps the negative value equal to the evaluations that entered
    // before cancel.
    if (status < 0) return false;
    // A failed weak exchange reloads status, so the sign test is redone before each retry.
    if (record_->compare_exchange_weak(status, status + 1)) return true;
  }
}

void NockCancelToken::leave() const {
  int64_t status = record_->load();
  // At 0 nothing is counted and the call does nothing. For example, -2 becomes -1 and 3 becomes 2.
  while (status != 0) {
    const int64_t next = status < 0 ? status + 1 : status - 1;
    if (record_->compare_exchange_weak(status, next)) return;
  }
}

std::string debug_string(const NockCancelToken& token) {
  using debug::Debug;
  return Debug::record("NockCancelToken", {{"running_status", Debug::leaf(std::to_string(token.running_status()))}})
      .render();
}

std::ostream& operator<<(std::ostream& out, const NockCancelToken& token) {
  return out << debug_string(token);
}

}  // namespace vm::interpreter
