/*
 * NewQueue(capacity, callback) hands pushed items, in order, to a worker that runs the callback.
 * Push blocks only when the queue is full, and Destroy waits for the running callback and drops
 * the items still waiting. Later pushes and destroys neither crash nor hang.
 */
#include "utils/queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

namespace client::utils {
namespace {

using namespace std::chrono_literals;

// Item 1 stays in the callback until release, so items 2 and 3 fill the capacity of two and
// Push(4) blocks. Count reads 3 while that push waits, which shows the blocked item is counted.
TEST(Queue, PushBlocksOnlyWhenFullAndCountTracksWaitingItems) {
  std::promise<void> firstStarted;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex mu;
  std::vector<int> handled;
  auto queue = NewQueue<int>(2, [&](int item) {
    if (item == 1) {
      firstStarted.set_value();
      released.wait();
    }
    std::lock_guard lock(mu);
    handled.push_back(item);
  });

  queue->Push(1);
  firstStarted.get_future().wait();
  queue->Push(2);
  queue->Push(3);
  EXPECT_EQ(queue->Count(), 2);

  auto fourth = std::async(std::launch::async, [&] { queue->Push(4); });
  EXPECT_EQ(fourth.wait_for(100ms), std::future_status::timeout);
  EXPECT_EQ(queue->Count(), 3);

  release.set_value();
  fourth.wait();
  while (queue->Count() > 0) std::this_thread::sleep_for(1ms);
  queue->Destroy();
  EXPECT_EQ(handled, (std::vector<int>{1, 2, 3, 4}));
}

// Item 0 holds the worker and item 1 waits. Destroy returns only after the callback ends, item 1
// is never run, and so calls stays 1.
TEST(Queue, DestroyDropsWaitingItemsAndLaterPushesNeitherCrashNorHang) {
  std::promise<void> started;
  std::promise<void> release;
  std::atomic<int> calls{0};
  auto queue = NewQueue<int>(4, [&](int item) {
    ++calls;
    if (item == 0) {
      started.set_value();
      release.get_future().wait();
    }
  });
  queue->Push(0);
  started.get_future().wait();
  queue->Push(1);
  auto destroy = std::async(std::launch::async, [&] { queue->Destroy(); });
  EXPECT_EQ(destroy.wait_for(50ms), std::future_status::timeout);  // waits for the running callback
  release.set_value();
  destroy.wait();
  queue->Push(2);
  queue->Destroy();
  EXPECT_EQ(calls.load(), 1);
}

// With capacity 0 each push hands its item straight to the worker; all ten are handled, and the
// sum is 55.
TEST(Queue, UnbufferedPushWaitsForTheWorker) {
  std::atomic<int> sum{0};
  auto queue = NewQueue<int>(0, [&](int item) { sum += item; });
  for (int i = 1; i <= 10; ++i) queue->Push(i);
  queue->Destroy();
  EXPECT_EQ(sum.load(), 55);
}

}  // namespace
}  // namespace client::utils
