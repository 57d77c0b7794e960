#pragma once
// The two channels between a serf thread and the threads that talk to it.
//
// Bounded: many senders, one receiver, at most `capacity` values queued.
// Senders take the room in arrival order: each send draws a ticket and waits
// until every earlier ticket has been served and there is room, so a sender
// that arrives later never overtakes one that waits. The receiver frees a place
// as soon as it takes a value out. When the last sender goes, the receiver
// still gets what is queued and then learns that the channel is closed; when
// the receiver goes, every queued value is released and every send fails,
// handing its value back.
//
// Oneshot: one value from one sender to one receiver. A sender released
// without sending closes it; a send after the receiver went hands the value
// back.
//
// Waiting parks the thread on a condition variable: no polling, no time-out.
// Waiters are woken after the lock is released, so a woken thread does not
// block again at once on the lock its waker still holds.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace nockhost::utils::channel {

template <class T>
class OneshotSender;
template <class T>
class OneshotReceiver;

template <class T>
struct OneshotState {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<T> value;
  bool sender_gone = false;
  bool receiver_gone = false;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto state = std::make_shared<OneshotState<T>>();
  return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

template <class T>
class OneshotSender {
 public:
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&& other) noexcept {
    close();
    state_ = std::move(other.state_);
    return *this;
  }
  ~OneshotSender() { close(); }

  // The value comes back when the receiver is gone.
  std::expected<void, T> send(T value) && {
    const auto state = std::move(state_);
    {
      std::lock_guard lock(state->mutex);
      state->sender_gone = true;
      if (state->receiver_gone) return std::unexpected(std::move(value));
      state->value.emplace(std::move(value));
    }
    state->ready.notify_one();
    return {};
  }

 private:
  friend std::pair<OneshotSender, OneshotReceiver<T>> oneshot<T>();
  explicit OneshotSender(std::shared_ptr<OneshotState<T>> state) : state_(std::move(state)) {}
  void close() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_gone = true;
    }
    state_->ready.notify_one();
  }
  std::shared_ptr<OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver {
 public:
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&&) = delete;
  ~OneshotReceiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
  }

  // Waits for the value; none when the sender went without sending.
  std::optional<T> recv() {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return state_->value.has_value() || state_->sender_gone; });
    return std::exchange(state_->value, std::nullopt);
  }

 private:
  friend std::pair<OneshotSender<T>, OneshotReceiver> oneshot<T>();
  explicit OneshotReceiver(std::shared_ptr<OneshotState<T>> state) : state_(std::move(state)) {}
  std::shared_ptr<OneshotState<T>> state_;
};

template <class T>
class Sender;
template <class T>
class Receiver;

template <class T>
struct BoundedState {
  explicit BoundedState(size_t capacity) : capacity(capacity) {}
  std::mutex mutex;
  std::condition_variable room;   // senders wait here
  std::condition_variable filled;  // the receiver waits here
  std::deque<T> queue;
  const size_t capacity;
  uint64_t next_ticket = 0;
  uint64_t serving = 0;
  uint64_t senders = 1;
  bool receiver_gone = false;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> bounded(size_t capacity) {
  auto state = std::make_shared<BoundedState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

template <class T>
class Sender {
 public:
  // A clone is one more sender.
  Sender(const Sender& other) : state_(other.state_) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(const Sender&) = delete;
  Sender& operator=(Sender&&) = delete;
  ~Sender() {
    if (!state_) return;
    std::unique_lock lock(state_->mutex);
    if (--state_->senders != 0) return;
    lock.unlock();
    state_->filled.notify_one();
  }

  // Whether the receiver has gone, so that every send fails from now on.
  bool receiver_gone() const {
    std::lock_guard lock(state_->mutex);
    return state_->receiver_gone;
  }

  // Waits for this sender's turn and for room, then queues the value. The
  // value comes back when the receiver is gone.
  std::expected<void, T> send(T value) const {
    std::unique_lock lock(state_->mutex);
    const uint64_t ticket = state_->next_ticket++;
    state_->room.wait(lock, [&] {
      return state_->receiver_gone ||
             (ticket == state_->serving && state_->queue.size() < state_->capacity);
    });
    if (state_->receiver_gone) return std::unexpected(std::move(value));
    ++state_->serving;
    state_->queue.push_back(std::move(value));
    lock.unlock();
    state_->filled.notify_one();
    state_->room.notify_all();
    return {};
  }

 private:
  friend std::pair<Sender, Receiver<T>> bounded<T>(size_t);
  explicit Sender(std::shared_ptr<BoundedState<T>> state) : state_(std::move(state)) {}
  std::shared_ptr<BoundedState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) = delete;
  // Closes the channel; the values still queued are released here, outside
  // the lock, since releasing one may wake its requester.
  ~Receiver() {
    if (!state_) return;
    std::deque<T> unserved;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_gone = true;
      unserved.swap(state_->queue);
      state_->room.notify_all();
    }
  }

  // The next value in order; none once the channel is empty and every sender
  // has gone.
  std::optional<T> recv() {
    std::unique_lock lock(state_->mutex);
    state_->filled.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
    if (state_->queue.empty()) return std::nullopt;
    std::optional<T> value(std::move(state_->queue.front()));
    state_->queue.pop_front();
    lock.unlock();
    state_->room.notify_all();
    return value;
  }

 private:
  friend std::pair<Sender<T>, Receiver> bounded<T>(size_t);
  explicit Receiver(std::shared_ptr<BoundedState<T>> state) : state_(std::move(state)) {}
  std::shared_ptr<BoundedState<T>> state_;
};

}  // namespace nockhost::utils::channel
