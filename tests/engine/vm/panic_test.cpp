#include "vm/panic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <source_location>
#include <string>

#include "vm/mem.h"

namespace vm {
namespace {

TEST(PanicTest, TextFramesTheMessageWithItsLocation) {
  const std::source_location here = std::source_location::current();
  const std::string line = std::to_string(here.line());
  struct Case {
    Panic panic;
    std::string text;
  };
  const Case cases[] = {
      {Panic("", here), "Panicked at tests/engine/vm/panic_test.cpp:" + line + " (git sha: unknown)"},
      {Panic("boom", here),
       "Panicked with boom at tests/engine/vm/panic_test.cpp:" + line + " (git sha: unknown)"},
      {Panic("boom", here, "None"),
       "Panicked with boom at tests/engine/vm/panic_test.cpp:" + line + " (git sha: None)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.panic.what(), c.text);
}

// Paths are cut at the source tree's root, whatever the checkout's directory is
// called (even when its name ends in a source folder's name).
TEST(PanicTest, EngineLocationsAreRelativeToTheSourceTree) {
  mem::NockStack stack(16, 0);
  try {
    stack.frame_pop();
    FAIL() << "popping the bottom frame must be fatal";
  } catch (const Panic& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr(" at engine/vm/mem.cpp:"));
  }
}

}  // namespace
}  // namespace vm
