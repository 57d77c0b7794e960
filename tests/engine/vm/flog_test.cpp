/*
 * Tests NockWriter, a byte sink on a NockStack whose finish turns the written bytes into a cord
 * atom. It is driven both through write and as the stream buffer of a std::ostream.
 */
#include "vm/flog.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "trace_test_support.h"
#include "vm/trace.h"

namespace vm::flog {
namespace {

using testing::cord;
using testing::cord_text;

// Capacity starts at 256 and doubles only when a write overflows. Exactly 256 bytes stay at 256,
// 200 + 57 = 257 gives 512, and 1000 goes 256 to 512 to 1024.
TEST(NockWriterTest, GrowsByDoublingAndKeepsEveryByte) {
  const struct {
    std::vector<size_t> writes;
    uint64_t capacity;
  } cases[] = {
      {{}, 256}, {{256}, 256}, {{200, 57}, 512}, {{1000}, 1024}, {{255, 1, 1, 600}, 1024},
  };
  for (const auto& c : cases) {
    mem::NockStack stack(1 << 14, 0);
    NockWriter writer(stack);
    std::string expected;
    for (const size_t length : c.writes) {
      std::string bytes(length, '\0');
      // The bytes continue the alphabet across writes, so a dropped or reordered byte changes the
      // text.
      for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>('a' + (expected.size() + i) % 26);
      writer.write(bytes);
      expected += bytes;
    }
    EXPECT_EQ(writer.capacity(), c.capacity);
    EXPECT_EQ(writer.size(), expected.size());
    EXPECT_EQ(cord_text(writer.finish()), expected);
  }
}

TEST(NockWriterTest, FinishGivesACordInNormalForm) {
  mem::NockStack stack(1 << 12, 0);
  NockWriter empty(stack);
  // No bytes give the atom 0, and a short text gives a direct atom with its first byte lowest.
  EXPECT_TRUE(empty.finish().as_noun().is_same(noun::D(0)));
  NockWriter short_text(stack);
  short_text.write("took");
  EXPECT_TRUE(short_text.finish().as_noun().is_same(noun::D(0x6b6f6f74)));
}

TEST(NockWriterTest, TakesFormattedStreamOutput) {
  mem::NockStack stack(1 << 12, 0);
  NockWriter writer(stack);
  // The writer serves as the ostream's stream buffer; flush runs before finish so that no output
  // is left pending.
  std::ostream out(&writer);
  out << "took: " << 1234 << "ms " << std::string(300, '.') << 'x';
  out.flush();
  EXPECT_EQ(cord_text(writer.finish()), "took: 1234ms " + std::string(300, '.') + "x");
}

}  // namespace
}  // namespace vm::flog
