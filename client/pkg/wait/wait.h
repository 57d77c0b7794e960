#pragma once
// The rendezvous of binary requests and their replies. A waiter registers
// under a request id before its request goes out, then waits for a delivery
// or its time-out. Delivery and clean-up hold one lock, so a waiter is either
// served before it gives up or not at all, and a reply that comes later finds
// no waiter and is dropped. A delivery wakes its own waiter only: with many
// requests out, waking them all for each reply would make every reply cost
// as much as the crowd waiting. Once closed, the rendezvous hands every
// waiter, present or later, the closing value at once.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace client::pkg::wait {

template <class Value>
class Wait {
 public:
  // One registered waiter; only its owner waits on it.
  class Ticket {
   public:
    std::uint32_t id() const { return id_; }

   private:
    friend class Wait;
    struct Slot {
      std::optional<Value> value;  // set once, by Deliver
      std::condition_variable delivered;
    };
    Ticket(std::uint32_t id, std::shared_ptr<Slot> slot) : id_(id), slot_(std::move(slot)) {}
    std::uint32_t id_;
    std::shared_ptr<Slot> slot_;
  };

  // Registers a waiter under the id, replacing one with the same id. After
  // Close the waiter holds the closing value already.
  Ticket Register(std::uint32_t id) {
    auto slot = std::make_shared<typename Ticket::Slot>();
    std::lock_guard hold(lock_);
    if (closing_) {
      slot->value = *closing_;
    } else {
      waitMap_[id] = slot;
    }
    return Ticket(id, std::move(slot));
  }

  // The delivered value, or nothing after the time-out. Either way the
  // waiter is gone on return.
  std::optional<Value> Await(const Ticket& ticket, std::chrono::milliseconds timeout) {
    std::unique_lock hold(lock_);
    ticket.slot_->delivered.wait_for(hold, timeout, [&] { return ticket.slot_->value.has_value(); });
    if (auto it = waitMap_.find(ticket.id_); it != waitMap_.end() && it->second == ticket.slot_) Erase(it);
    return std::move(ticket.slot_->value);
  }

  // Waits until no waiter is left or the time is up; true when none is left.
  bool AwaitIdle(std::chrono::milliseconds limit) {
    std::unique_lock hold(lock_);
    return idle_.wait_for(hold, limit, [&] { return waitMap_.empty(); });
  }

  // Hands every waiter the value, and every waiter registered from now on.
  void Close(const Value& value) {
    std::lock_guard hold(lock_);
    closing_ = value;
    for (auto& [id, slot] : waitMap_) {
      slot->value = value;
      slot->delivered.notify_one();
    }
    waitMap_.clear();
    idle_.notify_all();
  }

  // True while a waiter is registered under the id.
  bool Waiting(std::uint32_t id) {
    std::lock_guard hold(lock_);
    return waitMap_.contains(id);
  }

  // Hands the value to the waiter of the id and wakes it; a value for an id
  // that no one waits on any more is dropped. Never blocks on the waiter.
  void Deliver(std::uint32_t id, Value value) {
    std::lock_guard hold(lock_);
    auto it = waitMap_.find(id);
    if (it == waitMap_.end()) return;
    const std::shared_ptr<typename Ticket::Slot> slot = std::move(it->second);
    Erase(it);
    slot->value = std::move(value);
    slot->delivered.notify_one();
  }

 private:
  using WaitMap = std::unordered_map<std::uint32_t, std::shared_ptr<typename Ticket::Slot>>;

  // Under the lock.
  void Erase(typename WaitMap::iterator it) {
    waitMap_.erase(it);
    if (waitMap_.empty()) idle_.notify_all();
  }

  std::mutex lock_;
  WaitMap waitMap_;
  std::condition_variable idle_;   // AwaitIdle waits on it for an empty map
  std::optional<Value> closing_;  // set by Close
};

}  // namespace client::pkg::wait
