#include "ffi/env.h"

#include <gtest/gtest.h>

namespace ffi::env {
namespace {

TEST(MemRatio, TakesWholePercentagesUpToAHundred) {
  const struct {
    std::optional<std::string_view> value;
    uint64_t ratio;
  } cases[] = {
      {std::nullopt, 80}, {"100", 100}, {"101", 80}, {"+50", 50},  {"050", 50}, {" 50", 80},
      {"50%", 80},        {"-5", 80},   {"abc", 80}, {"", 80},     {"+", 80},   {"0", 0},
      {"1", 1},           {"18446744073709551616", 80}, {"18446744073709551615", 80},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_mem_ratio(c.value), c.ratio) << c.value.value_or("(unset)");
}

TEST(MemRatio, SizesTheStackInWords) {
  const struct {
    uint64_t ratio;
    uint64_t words;
  } cases[] = {{80, 53'687'091}, {100, 67'108'864}, {50, 33'554'432}, {1, 671'088}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(stack_words_for_ratio(c.ratio), c.words) << c.ratio;
}

TEST(NockDebug, OnlyOneOrTrueSwitchesLoggingOn) {
  for (const std::string_view on : {"1", "true", "TRUE", "True"}) EXPECT_TRUE(debug_requested(on)) << on;
  for (const std::string_view off : {"yes", "on", "2", "1 ", "", "truee", "0"}) EXPECT_FALSE(debug_requested(off)) << off;
  EXPECT_FALSE(debug_requested(std::nullopt));
  EXPECT_FALSE(read_engine_env("\xff", nullptr).debug);
}

TEST(TestJets, ReadFromTheVariableOrEmpty) {
  EXPECT_EQ(read_engine_env(nullptr, nullptr).test_jets->size(), 0u);
  EXPECT_EQ(read_engine_env(nullptr, "\xff/a").test_jets->size(), 0u);
  const EngineEnv two = read_engine_env(nullptr, "k.138/one,,two");
  ASSERT_TRUE(two.test_jets);
  EXPECT_EQ(two.test_jets->size(), 2u);
  const auto copies = copy_test_jets(*two.test_jets);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_TRUE(nockhost::noun::slab::slab_noun_equality(copies[0].root(), (*two.test_jets)[0].root()));
  const EngineEnv bad = read_engine_env(nullptr, "k.x1/one");
  ASSERT_FALSE(bad.test_jets);
  EXPECT_TRUE(bad.test_jets.error().starts_with("Could not parse cold path version")) << bad.test_jets.error();
}

}  // namespace
}  // namespace ffi::env
