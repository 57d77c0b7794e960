#include "vm/panic.h"

#include <gtest/gtest.h>

#include <source_location>
#include <string>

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
      {Panic("", here), "Panicked at engine/vm/panic_test.cpp:" + line + " (git sha: unknown)"},
      {Panic("boom", here),
       "Panicked with boom at engine/vm/panic_test.cpp:" + line + " (git sha: unknown)"},
      {Panic("boom", here, "None"),
       "Panicked with boom at engine/vm/panic_test.cpp:" + line + " (git sha: None)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.panic.what(), c.text);
}

}  // namespace
}  // namespace vm
