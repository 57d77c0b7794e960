#pragma once
// A bounded first-in first-out work queue served by one worker thread.
// Items are handled one at a time, in the order pushed, on the worker.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace client::utils {

template <class Item>
class Queue {
 public:
  Queue(std::size_t capacity, std::function<void(Item)> callBack)
      : capacity_(capacity), callBack_(std::move(callBack)), worker_([this] { Work(); }) {}
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;
  ~Queue() { Destroy(); }

  // Blocks while the queue holds `capacity` items (with capacity 0, until the
  // worker takes this item). After Destroy the item is dropped.
  void Push(Item item) {
    count_.fetch_add(1);
    std::unique_lock lock(mu_);
    roomReady_.wait(lock, [&] { return closed_ || queue_.size() < std::max<std::size_t>(capacity_, 1); });
    if (closed_) {
      count_.fetch_sub(1);
      return;
    }
    queue_.push_back(std::move(item));
    const std::uint64_t ticket = ++pushed_;
    itemReady_.notify_one();
    if (capacity_ == 0) roomReady_.wait(lock, [&] { return closed_ || taken_ >= ticket; });
  }

  // Items whose Push has begun and that the worker has not yet taken; the item
  // whose callback runs is no longer counted.
  std::int64_t Count() const { return count_.load(); }

  // Hands the exit signal to the worker (after any callback in progress),
  // waits for it to end and drops the items left. A second call does nothing.
  void Destroy() {
    {
      std::unique_lock lock(mu_);
      if (exitSignal_) return;
      exitSignal_ = true;
      itemReady_.notify_one();
    }
    worker_.join();
    std::lock_guard lock(mu_);
    closed_ = true;
    queue_.clear();
    roomReady_.notify_all();
  }

 private:
  void Work() {
    for (;;) {
      std::unique_lock lock(mu_);
      itemReady_.wait(lock, [&] { return exitSignal_ || !queue_.empty(); });
      if (exitSignal_) return;
      Item item = std::move(queue_.front());
      queue_.pop_front();
      ++taken_;
      count_.fetch_sub(1);
      roomReady_.notify_all();
      lock.unlock();
      callBack_(std::move(item));
    }
  }

  const std::size_t capacity_;
  const std::function<void(Item)> callBack_;
  std::mutex mu_;
  std::condition_variable itemReady_;  // the worker waits for an item or the exit signal
  std::condition_variable roomReady_;  // pushers wait for room, or for their item to be taken
  std::deque<Item> queue_;
  std::uint64_t pushed_ = 0;  // tickets, so an unbuffered Push knows when its item is taken
  std::uint64_t taken_ = 0;
  bool exitSignal_ = false;
  bool closed_ = false;
  std::atomic<std::int64_t> count_{0};
  std::thread worker_;  // last: starts once every other member is ready
};

template <class Item>
std::unique_ptr<Queue<Item>> NewQueue(std::size_t capacity, std::function<void(Item)> callBack) {
  return std::make_unique<Queue<Item>>(capacity, std::move(callBack));
}

}  // namespace client::utils
