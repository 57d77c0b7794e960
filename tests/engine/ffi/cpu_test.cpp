#include "ffi/cpu.h"

#include <gtest/gtest.h>

#include <thread>

namespace ffi::cpu {
namespace {

// Pinning changes the calling thread for good, so each case runs on a thread of
// its own.
template <class Body>
void on_fresh_thread(Body body) {
  std::thread(body).join();
}

TEST(PinThreadToCore, PinsToThePositionAndNarrowsTheList) {
  on_fresh_thread([] {
    const auto cpus = *thread_cpu_list();
    const uint64_t last = cpus.size() - 1;
    ASSERT_TRUE(pin_thread_to_core(last));
    EXPECT_EQ(*thread_cpu_list(), std::vector<uint32_t>{cpus[last]});
    EXPECT_EQ(cpu_count(), 1u);
    EXPECT_EQ(logical_cpu_count(std::nullopt), 1u);
    EXPECT_TRUE(pin_thread_to_core(0));
    if (last != 0) {
      EXPECT_EQ(pin_thread_to_core(last).error(), "Core " + std::to_string(last) + " is out of range (max: 0)");
    }
  });
}

TEST(PinThreadToCore, IndexEqualToTheListLengthIsOutOfRange) {
  on_fresh_thread([] {
    const auto before = *thread_cpu_list();
    const auto pinned = pin_thread_to_core(before.size());
    ASSERT_FALSE(pinned);
    EXPECT_EQ(pinned.error(), "Core " + std::to_string(before.size()) + " is out of range (max: " + std::to_string(before.size() - 1) + ")");
    EXPECT_EQ(*thread_cpu_list(), before);
  });
}

}  // namespace
}  // namespace ffi::cpu
