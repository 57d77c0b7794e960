/*
 * Drives RateLimit with a simulated clock. Each case is a list of Steps: offers of lines, ticks
 * that call WriteDue as logging's own thread would, and stops that call WriteHeld. The lines given
 * to the sink, each with its count appended by Shown, are compared with the expected list. Past
 * burst lines in a window, the limit holds only the newest line and counts the ones it replaced;
 * writing the held line opens a new window. The second test checks the wake-up hints that Offer
 * and DueAt give.
 */
#include "logging/rate_limit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace client::logging {
namespace {

using std::chrono::milliseconds;

// One step of a case: a line offered, the clock checked for a window that
// has ended (as logging's own thread does), or the stop.
struct Step {
  enum Kind { kOffer, kTick, kStop } kind;
  int ms;  // since the case began
  std::string text = {};
};

Step Offer(int ms, std::string text) { return {Step::kOffer, ms, std::move(text)}; }
Step Tick(int ms) { return {Step::kTick, ms}; }
Step Stop() { return {Step::kStop, 0}; }

// Lines `first`..`last` offered at `ms`, each named by its number.
std::vector<Step> Burst(int ms, int first, int last) {
  std::vector<Step> steps;
  for (int i = first; i <= last; ++i) steps.push_back(Offer(ms, std::to_string(i)));
  return steps;
}

// Takes the burst by value and appends the later steps, so a case reads as a burst followed by its
// ticks.
std::vector<Step> Then(std::vector<Step> steps, std::initializer_list<Step> more) {
  steps.insert(steps.end(), more);
  return steps;
}

// The text of a written line, with its count when it carries one.
std::string Shown(const Entry& line) {
  // The count is read as uint64. A held line that replaced nothing has no suppressed field, and
  // only its message is shown.
  const auto count = line.fields.find("suppressed");
  if (count == line.fields.end()) return line.message;
  return line.message + " suppressed=" + std::to_string(*count->second.As<std::uint64_t>());
}

TEST(RateLimit, WritesTheLastLineOfABurstWithItsCountWhenTheWindowEnds) {
  const struct {
    const char* name;
    std::size_t burst;
    std::vector<Step> steps;
    std::vector<std::string> written;
  } cases[] = {
      {"a burst, then quiet: the last line and the count at the window's end", 1,
       Then(Burst(0, 1, 50), {Tick(999), Tick(1000), Tick(5000)}),
       {"1", "50 suppressed=48"}},
      {"jobs 50 ms apart: the last job shows", 1,
       {Offer(0, "job 101"), Offer(50, "job 102"), Offer(100, "job 103"), Tick(1000)},
       {"job 101", "job 103 suppressed=1"}},
      {"the stop writes the held line, due or not", 1,
       {Offer(0, "a"), Offer(10, "b"), Offer(20, "c"), Stop(), Tick(1000)},
       {"a", "c suppressed=1"}},
      {"a held line with nothing left out carries no count", 1,
       {Offer(0, "a"), Offer(10, "b"), Tick(1000)},
       {"a", "b"}},
      {"a line after a quiet window is written at once", 1,
       {Offer(0, "a"), Offer(1000, "b"), Offer(2500, "c")},
       {"a", "b", "c"}},
      {"the held line goes first when a later line finds its window over", 1,
       {Offer(0, "a"), Offer(10, "b"), Offer(1500, "c"), Stop()},
       {"a", "b", "c"}},
      {"writing the held line opens a window: one line a window under a flood", 1,
       {Offer(0, "a"), Offer(500, "b"), Tick(1000), Offer(1200, "c"), Offer(1900, "d"), Tick(1999),
        Tick(2000), Offer(2100, "e"), Tick(3000)},
       {"a", "b", "d suppressed=1", "e"}},
      {"a burst of three a window", 3,
       Then(Burst(0, 1, 6), {Tick(1000), Offer(1001, "7"), Offer(1002, "8"), Offer(1003, "9"), Tick(2000)}),
       {"1", "2", "3", "6 suppressed=2", "7", "8", "9"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> written;
    RateLimit limit(c.burst, milliseconds(1000), [&](Entry line) { written.push_back(Shown(line)); });
    // A fixed start 1000 hours after the clock's zero keeps each step's time well away from it;
    // only the offsets in milliseconds matter.
    const RateLimit::Clock::time_point start{std::chrono::hours(1000)};
    for (const Step& step : c.steps) {
      const auto now = start + milliseconds(step.ms);
      switch (step.kind) {
        case Step::kOffer:
          limit.Offer(Entry{{}, kInfo, step.text, {}}, now);
          break;
        case Step::kTick:
          limit.WriteDue(now);
          break;
        // The stop writes the held line even though its window has not ended; the tick after it
        // finds nothing left to write.
        case Step::kStop:
          limit.WriteHeld();
          break;
      }
    }
    EXPECT_EQ(written, c.written) << c.name;
  }
}

// Logging's own thread learns from Offer when to wake, and from DueAt when.
TEST(RateLimit, TellsWhenItBeginsToHoldALineAndWhenThatLineIsDue) {
  RateLimit limit(1, milliseconds(1000), [](Entry) {});
  const RateLimit::Clock::time_point start{std::chrono::hours(1000)};
  // Offer returns true only when it begins to hold a line: the first offer passes (false), the
  // second is held (true), and the third replaces it (false). DueAt is the end of the window
  // opened at 0, which is 1000 ms. The write at 1000 opens a window to 2000, so the offer at 1100
  // is held again.
  EXPECT_FALSE(limit.Offer(Entry{}, start));
  EXPECT_EQ(limit.DueAt(), std::nullopt);
  EXPECT_TRUE(limit.Offer(Entry{}, start + milliseconds(10)));
  EXPECT_FALSE(limit.Offer(Entry{}, start + milliseconds(20)));  // replaces the held one
  EXPECT_EQ(limit.DueAt(), start + milliseconds(1000));
  limit.WriteDue(start + milliseconds(1000));
  EXPECT_EQ(limit.DueAt(), std::nullopt);
  EXPECT_TRUE(limit.Offer(Entry{}, start + milliseconds(1100)));  // inside the window the write opened
  EXPECT_EQ(limit.DueAt(), start + milliseconds(2000));
}

}  // namespace
}  // namespace client::logging
