/*
 * Tests of the log-line machinery: how short_target shortens `::` paths, the compact line that
 * MinimalFormatter writes, the timestamped default line, DirectiveFilter's parsing and level
 * decisions, and installing the default tracing once. The last test sends stdout to a temporary
 * file through CapturedStdout. It then checks that lines logged from eight threads each arrive
 * whole and in the compact format.
 */
#include "nockhost/kernel/boot/logging.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "nockhost/kernel/boot/directive_filter.h"
#include "vm/panic.h"

namespace nockhost::kernel::boot {
namespace {

using vm::log::Event;
using vm::log::Level;

// A target with one or two segments keeps only its last segment. A longer target becomes the first
// two characters of its first segment, in brackets, followed by its last two segments. Characters
// are counted as UTF-8 code points: in the final case, the two-byte é plus "a" fill the bracket.
TEST(Logging, ShortTargets) {
  const struct {
    std::string_view target;
    std::string_view short_form;
  } cases[] = {
      {"slab", "slab"},         {"", ""},
      {"vm::interpreter", "interpreter"},
      {"nockhost::kernel::form", "[no] kernel::form"},
      {"vm::jets::hot", "[vm] jets::hot"},
      {"a::b", "b"},            {"a::b::c::d", "[a] c::d"},
      {"::x", "x"},             {"x::", ""},
      {"\xc3\xa9" "a::b::c", "[\xc3\xa9" "a] b::c"},
  };
  for (const auto& c : cases) EXPECT_EQ(short_target(c.target), c.short_form) << c.target;
}

// Each case expects the same line whether colour is on or off. The level letter, the grey clock
// and the dim italic target are always escaped. A "slogger" event has no target and takes its
// message colour from the level.
TEST(Logging, CompactLines) {
  std::tm time{};
  time.tm_hour = 9;
  time.tm_min = 5;
  time.tm_sec = 7;
  const struct {
    Event event;
    std::string line;
  } cases[] = {
      {{Level::Warn, "slogger", "kernel says"},
       "\x1b[33mW\x1b[0m \x1b[38;5;246m(09:05:07)\x1b[0m \x1b[33mkernel says\x1b[0m\n"},
      {{Level::Info, "nockhost::kernel::form", "booted"},
       "\x1b[32mI\x1b[0m \x1b[38;5;246m(09:05:07)\x1b[0m \x1b[3;90m[no] kernel::form\x1b[0m: booted\n"},
      {{Level::Trace, "x::", "t"}, "\x1b[36mT\x1b[0m \x1b[38;5;246m(09:05:07)\x1b[0m \x1b[3;90m\x1b[0m: t\n"},
      {{Level::Error, "a", "e"}, "\x1b[31mE\x1b[0m \x1b[38;5;246m(09:05:07)\x1b[0m \x1b[3;90ma\x1b[0m: e\n"},
      {{Level::Debug, "a", "d"}, "\x1b[34mD\x1b[0m \x1b[38;5;246m(09:05:07)\x1b[0m \x1b[3;90ma\x1b[0m: d\n"},
  };
  for (const auto& c : cases) {
    for (const bool colour : {true, false}) {
      std::string line;
      MinimalFormatter::format_event(line, colour, c.event, time);
      EXPECT_EQ(line, c.line);
    }
  }
}

TEST(Logging, DefaultLines) {
  const auto time = std::chrono::sys_days(std::chrono::year(2026) / 12 / 14) + std::chrono::hours(14) +
                    std::chrono::minutes(3) + std::chrono::seconds(7) + std::chrono::microseconds(123456);
  // The default line has an RFC 3339 UTC timestamp to the microsecond and the level right-aligned
  // in five columns, which is why INFO has two spaces before it. The span prefix, when given, goes
  // before the target.
  std::string plain;
  format_default_event(plain, false, {Level::Info, "nockhost::kernel::form", "booted"}, time, "");
  EXPECT_EQ(plain, "2026-12-14T14:03:07.123456Z  INFO nockhost::kernel::form: booted\n");
  std::string coloured;
  format_default_event(coloured, true, {Level::Trace, "vm", "t"}, time, "poke{wire}:slam: ");
  EXPECT_EQ(coloured, "2026-12-14T14:03:07.123456Z \x1b[35mTRACE\x1b[0m poke{wire}:slam: vm: t\n");
}

TEST(Logging, Directives) {
  std::vector<std::string> refused;
  // A bare level sets the default; target=level sets a level for that target prefix, and the
  // longest matching prefix wins. So vm::jets::hot is off even for errors, while vm::jets::list
  // allows debug. Malformed entries are skipped and each one is described in `refused`.
  const auto filter = DirectiveFilter::parse("warn,vm::jets=debug,vm::jets::hot=off,foo=loud,=info", refused);
  EXPECT_EQ(refused, (std::vector<std::string>{
                         "ignoring `foo=loud`: error parsing level filter: expected one of \"off\", \"error\", "
                         "\"warn\", \"info\", \"debug\", \"trace\", or a number 0-5",
                         "ignoring `=info`: a directive with \"=\" needs a target before it"}));
  EXPECT_FALSE(filter.enabled(Level::Info, "nockhost::kernel::boot"));
  EXPECT_TRUE(filter.enabled(Level::Warn, "nockhost::kernel::boot"));
  EXPECT_TRUE(filter.enabled(Level::Debug, "vm::jets::list"));
  EXPECT_FALSE(filter.enabled(Level::Error, "vm::jets::hot"));
  EXPECT_EQ(filter.max_level(), Level::Debug);

  // `refused` is not cleared between these calls; any new messages are appended.
  const auto info = DirectiveFilter::parse("info", refused);
  EXPECT_TRUE(info.enabled(Level::Info, "slogger"));
  EXPECT_FALSE(info.enabled(Level::Debug, "slogger"));
  // An empty directive string allows error-level events only.
  const auto empty = DirectiveFilter::parse("", refused);
  EXPECT_TRUE(empty.enabled(Level::Error, "x"));
  EXPECT_FALSE(empty.enabled(Level::Warn, "x"));
}

// Standard output goes to a file while it lives.
class CapturedStdout {
 public:
  // stdout is flushed before the descriptor is swapped, so text buffered earlier goes to the real
  // stdout and not to the file.
  CapturedStdout() : file_(std::tmpfile()), saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    dup2(fileno(file_), STDOUT_FILENO);
  }
  ~CapturedStdout() {
    restore();
    std::fclose(file_);
  }
  std::vector<std::string> lines() {
    // Restoring flushes stdout into the file first, so every captured write is in the file before
    // it is rewound.
    restore();
    std::rewind(file_);
    std::vector<std::string> out;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, file_)) out.emplace_back(buffer);
    return out;
  }

 private:
  void restore() {
    // saved_ set to -1 marks the stream as already restored, so lines() and the destructor can
    // both call this.
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

// The line with its clock reading "(12:34:56)" replaced by "(hh:mm:ss)".
std::string without_clock(std::string line) {
  const size_t open = line.find('(');
  // For example, in "(09:05:07)" the colons are 3 and 6 past '(' and ')' is 9 past it. The 8
  // characters after '(' are replaced.
  const bool clock = open != std::string::npos && line.size() > open + 9 && line[open + 3] == ':' &&
                     line[open + 6] == ':' && line[open + 9] == ')';
  if (clock) line.replace(open + 1, 8, "hh:mm:ss");
  return line;
}

TEST(Logging, InstalledOnceWritesWholeLinesFromManyThreads) {
  // With TZ set to UTC and both variables unset, the defaults apply: compact format and info
  // level.
  setenv("TZ", "UTC", 1);
  tzset();
  unsetenv(MINIMAL_LOG_FORMAT_VARIABLE);
  unsetenv(LOG_DIRECTIVES_VARIABLE);
  CapturedStdout captured;
  init_default_tracing(BootOptions{});
  // Installing a second time panics. The install that stays is the first one.
  EXPECT_THROW(init_default_tracing(BootOptions{}), vm::Panic);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) {
        vm::log::emit(Level::Info, "nockhost::noun::slab", "thread " + std::to_string(t) + std::string(200, 'x'));
        vm::log::emit(Level::Debug, "nockhost::noun::slab", "filtered out by the default info");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto lines = captured.lines();
  // That is one startup line plus 8 × 500 info lines; the debug events are filtered out.
  ASSERT_EQ(lines.size(), 1u + 8 * 500);
  const std::string clock = "\x1b[32mI\x1b[0m \x1b[38;5;246m(hh:mm:ss)\x1b[0m \x1b[3;90m";
  EXPECT_EQ(without_clock(lines[0]), clock + "[no] kernel::boot\x1b[0m: Tracy tracing is disabled\n");
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string line = without_clock(lines[i]);
    const std::string start = clock + "[no] noun::slab\x1b[0m: thread ";
    ASSERT_EQ(line.substr(0, start.size()), start);
    // The +1 skips the thread number, which is a single digit because t < 8. A line mixed with
    // another thread's output would fail this check.
    ASSERT_EQ(line.substr(start.size() + 1), std::string(200, 'x') + "\n");
  }
}

}  // namespace
}  // namespace nockhost::kernel::boot
