#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/vm/nock_fixture.h"
#include "prover_jets/hand/convert.h"
#include "vm/jets/sort.h"
#include "vm/mug.h"

namespace prover_jets::hand {
namespace {

using vm::noun::D;
using vm::noun::Error;
using vm::noun::Noun;

class HoonMapTest : public vm::testing::NockFixture {
 protected:
  std::vector<Noun> walk(Noun map) {
    std::vector<Noun> entries;
    auto iter = convert::to_hoon_map_iter(map);
    while (const auto entry = iter.next()) entries.push_back(*entry);
    return entries;
  }

  std::optional<Noun> get(Noun map, Noun key) {
    return convert::to_hoon_map(map).value().get(context.stack, key);
  }

  // A treap of the three keys, built as Hoon's put would order them: the
  // root's key first by mug order, the others on its sides.
  Noun three_entry_map(Noun low, Noun mid, Noun high) {
    return T(T(mid, 20), T(T(low, 10), 0, 0), T(T(high, 30), 0, 0));
  }

  // Three distinct atoms sorted by mug, as the map's order needs them.
  std::vector<Noun> keys_by_mug() {
    std::vector<Noun> keys = {D(1), D(2), D(3)};
    std::sort(keys.begin(), keys.end(), [this](Noun a, Noun b) {
      return vm::mug::mug_u32(context.stack, a) < vm::mug::mug_u32(context.stack, b);
    });
    return keys;
  }
};

TEST_F(HoonMapTest, OneEntryMap) {
  const Noun map = T(T(7, 70), 0, 0);
  EXPECT_TRUE(equal(get(map, D(7)).value(), D(70)));
  EXPECT_FALSE(get(map, D(8)).has_value());
  const auto entries = walk(map);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(equal(entries[0], T(7, 70)));
}

TEST_F(HoonMapTest, EmptyMapIsNoNodeAndYieldsNothing) {
  EXPECT_EQ(convert::to_hoon_map(D(0)).error(), Error::NotCell);
  EXPECT_EQ(convert::to_hoon_map(T(1, 2)).error(), Error::NotCell);
  EXPECT_TRUE(walk(D(0)).empty());
}

TEST_F(HoonMapTest, FindsEveryKeyOfAThreeEntryMap) {
  const auto keys = keys_by_mug();
  const Noun map = three_entry_map(keys[0], keys[1], keys[2]);
  EXPECT_TRUE(equal(get(map, keys[0]).value(), D(10)));
  EXPECT_TRUE(equal(get(map, keys[1]).value(), D(20)));
  EXPECT_TRUE(equal(get(map, keys[2]).value(), D(30)));
  EXPECT_FALSE(get(map, D(4)).has_value());
}

TEST_F(HoonMapTest, FindsCellKeysByStructure) {
  const Noun map = T(T(T(1, 2), 12), 0, 0);
  EXPECT_TRUE(equal(get(map, T(1, 2)).value(), D(12)));
  EXPECT_FALSE(get(map, T(2, 1)).has_value());
}

TEST_F(HoonMapTest, WalksPreOrder) {
  const auto keys = keys_by_mug();
  const auto entries = walk(three_entry_map(keys[0], keys[1], keys[2]));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(equal(entries[0], T(keys[1], 20)));
  EXPECT_TRUE(equal(entries[1], T(keys[0], 10)));
  EXPECT_TRUE(equal(entries[2], T(keys[2], 30)));
}

TEST_F(HoonMapTest, MalformedNodesEndTheSearch) {
  EXPECT_FALSE(get(T(5, 0, 0), D(5)).has_value());
  // A key that sorts left of the root finds a left side whose tail is no cell.
  const auto keys = keys_by_mug();
  EXPECT_FALSE(get(T(T(keys[1], 20), T(T(keys[0], 10), 1), 0), keys[0]).has_value());
  EXPECT_EQ(walk(T(T(keys[1], 20), T(T(keys[0], 10), 1), 0)).size(), 1u);
}

TEST_F(HoonMapTest, EqualMugsFallBackToTreeOrder) {
  // Two distinct keys stored with one cached mug: the search must compare them
  // by tree order and end with none when the wanted key is absent.
  const Noun stored = T(1, 2);
  const Noun wanted = T(1, 3);
  const uint32_t mug = vm::mug::mug_u32(context.stack, stored);
  wanted.as_allocated_unchecked().set_cached_mug(mug);
  const Noun map = T(T(stored, 12), 0, 0);
  EXPECT_FALSE(get(map, wanted).has_value());
  EXPECT_TRUE(equal(get(map, T(1, 2)).value(), D(12)));
}

}  // namespace
}  // namespace prover_jets::hand
