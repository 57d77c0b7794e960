/*
 * Checks that create_context collapses repeated test-jet paths and starts a fresh interpreter
 * context: an empty cache, an idle cancel status, a slogger, the hela_mook, a zero scry stack, and
 * one hot-state node for each row of the standard hot table.
 */
#include "nockhost/utils.h"

#include <gtest/gtest.h>

#include "nockhost/kernel/boot/test_jets.h"
#include "vm/jets/hot_table.h"
#include "vm/jets/nock.h"

namespace nockhost::utils {
namespace {

using vm::noun::Noun;

// Sums the sizes of all leaves, since one leaf may hold several entries.
size_t entries(vm::hamt::Hamt<Noun> trie) {
  size_t count = 0;
  vm::hamt::HamtIter<Noun> walk(trie);
  while (const auto leaf = walk.next()) count += leaf->size();
  return count;
}

TEST(CreateContext, TestJetPathsCountOnceAndTheContextStartsIdleWithItsRenderer) {
  vm::mem::NockStack stack(uint64_t{1} << 20, 0);
  const vm::jets::cold::Cold cold = vm::jets::cold::Cold::new_(stack);
  // The two identical paths collapse into one entry, so three listed paths give two.
  auto test_jets = kernel::boot::parse_test_jets("k.138/one/add,k.138/one/add,k.138/nothing");
  ASSERT_TRUE(test_jets);
  const auto& rows = vm::jets::hot_table::STANDARD_HOT_TABLE;
  vm::interpreter::Context context =
      create_context(std::move(stack), rows, cold, std::nullopt, std::move(*test_jets));
  EXPECT_EQ(entries(context.test_jets), 2u);
  EXPECT_EQ(entries(context.cache), 0u);
  EXPECT_EQ(context.cancel.running_status(), 0);
  EXPECT_NE(context.slogger, nullptr);
  EXPECT_EQ(context.mook, &vm::jets::nock::util::hela_mook);
  EXPECT_EQ(context.scry_stack.raw(), 0u);
  size_t hot_rows = 0;
  for (auto* node = context.hot.head; node != nullptr; node = node->next) ++hot_rows;
  EXPECT_EQ(hot_rows, rows.size());
}

}  // namespace
}  // namespace nockhost::utils
