/*
 * Tests HostSlogger, which renders a tank on one line and forwards it to the VM log under target
 * slogger, at a level taken from the priority. Its flog prints a cord as it is. A sink installed
 * by the fixture collects every event. Rendering failures become Error events rather than
 * exceptions, while flog panics on a cell.
 */
#include "nockhost/utils/slogger.h"

#include <gtest/gtest.h>

#include <mutex>

namespace nockhost::utils::slogger {
namespace {

using vm::log::Level;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

struct Logged {
  Level level;
  std::string target;
  std::string message;
  bool operator==(const Logged&) const = default;
};

struct SloggerTest : ::testing::Test {
  // Captures every log event into events while the fixture lives; the destructor puts an empty
  // sink back so later tests log nowhere.
  SloggerTest() {
    vm::log::set_sink([this](const vm::log::Event& event) {
      events.push_back({event.level, std::string(event.target), std::string(event.message)});
    });
  }
  ~SloggerTest() override { vm::log::set_sink({}); }

  Noun tape(std::string_view text) { return vm::noun::tape(stack, text); }
  Noun cord(std::string_view text) {
    // The text's bytes, read little-endian, become one atom, the form a cord takes.
    return vm::noun::Atom::from_le_bytes(stack, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  Noun tag(std::string_view name) { return cord(name); }
  Noun leaf(std::string_view text) { return Cell::new_(stack, tag("leaf"), tape(text)); }
  Noun list(std::initializer_list<Noun> items) {
    Noun out = D(0);
    // Walks the items backwards, consing each onto the rest, so the list keeps their order and
    // ends in 0.
    for (auto it = items.end(); it != items.begin();) out = Cell::new_(stack, *--it, out);
    return out;
  }
  Noun T(std::initializer_list<Noun> nouns) { return Cell::new_tuple(stack, nouns); }

  vm::mem::NockStack stack{1 << 24, 0};
  HostSlogger slogger;
  std::vector<Logged> events;
};

// Priority picks the level (here 0 Info, 1 Warn, 2 Debug, 3 Trace, 7 Info). Newlines in a leaf
// become spaces, and leaves of only NUL bytes or of nothing log nothing. An invalid UTF-8 byte is
// replaced by U+FFFD, and each malformed tank logs one Error naming its cause.
TEST_F(SloggerTest, RendersTanksFlat) {
  const struct {
    uint64_t priority;
    Noun tank;
    std::vector<Logged> events;
  } cases[] = {
      {0, leaf("hello"), {{Level::Info, "slogger", "hello"}}},
      {0, T({tag("rose"), T({tape(" "), tape("["), tape("]")}), list({leaf("a"), leaf("b")})}),
       {{Level::Info, "slogger", "[a b]"}}},
      {1, T({tag("palm"), T({tape(" "), tape("<"), tape("|"), tape(">")}), list({leaf("x"), leaf("y")})}),
       {{Level::Warn, "slogger", "<|x y>"}}},
      {2, T({tag("rose"), T({tape(", "), tape("("), tape(")")}), D(0)}), {{Level::Debug, "slogger", "()"}}},
      {3, leaf("two\nlines"), {{Level::Trace, "slogger", "two lines"}}},
      {7, cord("an atom"), {{Level::Info, "slogger", "an atom"}}},
      {0, leaf(std::string_view("\0\0", 2)), {}},
      {0, leaf(""), {}},
      {0, leaf("\xff ok"), {{Level::Info, "slogger", "\xef\xbf\xbd ok"}}},
      {0, T({tag("foo"), cord("x")}), {{Level::Error, "slogger", "Failed to slog tank: unknown error: Bad tank"}}},
      {0, Cell::new_(stack, tag("leaf"), list({D(97), D(256)})),
       {{Level::Error, "slogger", "Failed to slog tank: unknown error: Bad tape"}}},
      {0, Cell::new_(stack, tag("leaf"), Cell::new_(stack, D(97), D(1))),
       {{Level::Error, "slogger", "Failed to slog tank: VM Error: Deterministic(Exit, 0)"}}},
      {0, T({tag("rose"), D(5), D(0)}),
       {{Level::Error, "slogger", "Failed to slog tank: Host NounError: Noun Error: not a cell"}}},
  };
  for (const auto& c : cases) {
    // Clears events so each case sees only its own output.
    events.clear();
    slogger.slog(stack, c.priority, c.tank);
    EXPECT_EQ(events, c.events) << c.tank;
  }
}

TEST_F(SloggerTest, DeepTankRendersWithoutRecursion) {
  Noun tank = leaf("x");
  // Each round wraps the tank in a rose with empty separator and brackets, 200,000 deep, so only
  // the innermost leaf shows in the output.
  for (int i = 0; i < 200'000; ++i) tank = T({tag("rose"), T({tape(""), tape(""), tape("")}), list({tank})});
  slogger.slog(stack, 0, tank);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, "x");
}

TEST_F(SloggerTest, FlogPrintsCords) {
  slogger.flog(stack, cord("abc"));
  slogger.flog(stack, cord("keeps\nnewlines"));
  // Zero is an empty cord and logs nothing; unlike slog, flog keeps newlines.
  slogger.flog(stack, D(0));
  EXPECT_EQ(events, (std::vector<Logged>{{Level::Info, "slogger", "abc"}, {Level::Info, "slogger", "keeps\nnewlines"}}));
  // A cell is not a cord, so flog panics.
  EXPECT_THROW(slogger.flog(stack, Cell::new_(stack, D(1), D(2))), vm::Panic);
}

}  // namespace
}  // namespace nockhost::utils::slogger
