#include "ffi/task_cache.h"

#include <gtest/gtest.h>

#include "engine/ffi/noun_builder.h"
#include "ffi/slab.h"

namespace ffi::task_cache {
namespace {

using ffi::testing::deep_list;
using ffi::testing::D;
using ffi::testing::Noun;
using ffi::testing::NounSlab;
using ffi::testing::same_noun;
using ffi::testing::text_of;

payload::NewMiningTaskPayload task_of(Noun header, uint64_t pow_len = 3) {
  return {1, text_of(header), text_of(D(2)), text_of(D(3)), pow_len};
}

// A task's fields are decoded once while its texts stay the same, whatever
// its job id and pow_len; new texts are decoded again in their place.
TEST(TaskCacheTest, FieldsAreDecodedOnceWhileTheTextsStay) {
  NounSlab slab;
  TaskCache cache;
  const uint64_t unbounded = nockhost::noun::slab::UNBOUNDED;
  const protocol::MiningData* first = nullptr;
  {
    const auto held = cache.fields(task_of(deep_list(slab, 10)), unbounded);
    ASSERT_TRUE(held);
    EXPECT_TRUE(same_noun(held->data.block_header.root(), deep_list(slab, 10)));
    first = &held->data;
  }
  const Noun first_header = first->block_header.root();
  {
    auto again = task_of(deep_list(slab, 10), 9);
    again.job_id = 2;
    const auto held = cache.fields(again, unbounded);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->data.pow_len, 9u);
    EXPECT_TRUE(held->data.block_header.root().is_same(first_header));
  }
  const auto other = cache.fields(task_of(deep_list(slab, 11)), unbounded);
  ASSERT_TRUE(other);
  EXPECT_TRUE(same_noun(other->data.block_header.root(), deep_list(slab, 11)));
  EXPECT_EQ(other->data.version.root().raw(), 2u);
  EXPECT_EQ(other->data.target.root().raw(), 3u);
}

// The fields' nouns must fit the room given, decoded or held; a text that
// does not decode gives the reader's text, and nothing is held after either.
TEST(TaskCacheTest, FailuresHoldNothing) {
  NounSlab slab;
  TaskCache cache;
  const auto task = task_of(deep_list(slab, 10));
  const auto short_of_room = cache.fields(task, 29);
  ASSERT_FALSE(short_of_room);
  EXPECT_EQ(short_of_room.error(), slab::OUT_OF_ROOM);
  ASSERT_TRUE(cache.fields(task, 30));
  const auto held_short = cache.fields(task, 29);
  ASSERT_FALSE(held_short);
  EXPECT_EQ(held_short.error(), slab::OUT_OF_ROOM);

  auto bad = task;
  bad.target = "AA=";
  const auto unreadable = cache.fields(bad, 30);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error(), "Invalid padding");
  EXPECT_TRUE(cache.fields(task, 30));
}

}  // namespace
}  // namespace ffi::task_cache
