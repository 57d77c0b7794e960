/*
 * Runs the whole logger against a temporary folder. Init sets the level and the folder. CPrint
 * writes each line to standard output with a console-style time and to a rotating file with an RFC
 * 3339 time. Finish waits for the file writer's clean-up. The fixture's Run captures standard
 * output, initialises into dir_/log, runs the body, gathers every .log file, then re-initialises
 * without a folder, so each test ends with no file logger. Functions outside the namespace act as
 * known callers for the caller fields, and death tests check the exit codes.
 */
#include "logging/logging.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gmock/gmock.h>

#include <barrier>
#include <fstream>
#include <thread>
#include <vector>

#include "client/temp_dir.h"

// Callers for the caller-field test; outside any namespace of the logger.
[[gnu::noinline]] void LogFromX() {
  client::logging::CPrint(2, "start miner fail", {{"error", "no engine"}});
  asm volatile("");  // keeps the call from becoming a tail call
}
// Each function calls the next one inward, so the stack seen from the log call reads LogFromX,
// LogFromY, LogFromZ. These are the three callers that f7, f8 and f9 must name in that order.
[[gnu::noinline]] void LogFromY() {
  LogFromX();
  asm volatile("");
}
[[gnu::noinline]] void LogFromZ() {
  LogFromY();
  asm volatile("");
}

namespace client::logging {
namespace {

class LoggingTest : public TempDirTest {
 protected:
  // Initialises logging into dir_/log and returns the one log file's text
  // after `body` ran, with standard output captured into `out`.
  template <class Body>
  std::string Run(const char* level, Body body, std::string* out = nullptr) {
    // Capture begins before Init, so if the setup line went to standard output it would show in
    // out; SetupLineReachesOnlyTheFile depends on that.
    testing::internal::CaptureStdout();
    Init((dir_ / "log").string(), "miner.log", level, 0, false);
    body();
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    std::string text;
    // Every .log file is read because the file's name carries the local date, which the test
    // cannot know beforehand.
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "log")) {
      if (entry.path().extension() == ".log") text += ReadFile(entry.path());
    }
    Init("", "miner.log", "info", 0, false);  // drops the file logger and waits for its clean-up
    return text;
  }
};

// Init writes one setup line naming the level and the path, to the file alone. Its level key
// clashes with the fixed one and becomes fields.level. The folder is made with mode 0700.
TEST_F(LoggingTest, SetupLineReachesOnlyTheFile) {
  std::string out;
  const std::string file = Run("info", [] {}, &out);
  EXPECT_EQ(out, "");
  const std::string path = (dir_ / "log").string();
  EXPECT_NE(file.find("level=info msg=\"Logger Configuration.\" fields.level=info path=" + path + "\n"),
            std::string::npos)
      << file;
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// At the program's end the old files that the first line's file switch
// set out to delete are gone, and so is the switch's marker.
TEST_F(LoggingTest, FinishWaitsForTheCleanUpOfOldFiles) {
  // The old file's access and modification times are set to the clock's zero, so it is older than
  // any retention. The first line written switches to a new file, and that switch starts the
  // clean-up.
  const auto log = dir_ / "log";
  std::filesystem::create_directories(log);
  const auto old = log / "miner.log-20200101-01.log";
  std::ofstream(old) << "old\n";
  const timespec longAgo[2] = {{0, 0}, {0, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), longAgo, 0), 0);
  Run("info", [&] {
    // Finish must return only after the clean-up has ended, or the checks below would race it. The
    // switch's _lock marker has to be gone as well.
    Finish();
    EXPECT_FALSE(std::filesystem::exists(old));
    for (const auto& entry : std::filesystem::directory_iterator(log)) {
      EXPECT_FALSE(entry.path().string().ends_with("_lock")) << entry.path();
    }
  });
}

// A line below the level reaches neither output. One at or above it goes to both with the same
// key=value text, differing only in the time: a date, a blank and a clock time on standard output,
// and RFC 3339 with T and an offset or Z in the file.
TEST_F(LoggingTest, LevelFiltersBothOutputs) {
  std::string out;
  const std::string file = Run(
      "info",
      [] {
        CPrint(kDebug, "hidden debug");
        CPrint(kWarn, "pool slow", {{"line", "cn"}});
      },
      &out);
  EXPECT_EQ(out.find("hidden debug"), std::string::npos);
  EXPECT_EQ(file.find("hidden debug"), std::string::npos);
  EXPECT_NE(out.find(" level=warning msg=\"pool slow\" line=cn\n"), std::string::npos) << out;
  EXPECT_NE(file.find(" level=warning msg=\"pool slow\" line=cn\n"), std::string::npos) << file;
  EXPECT_THAT(out, testing::ContainsRegex("^time=\"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\" level=warning"));
  EXPECT_THAT(file, testing::ContainsRegex("time=\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})\" "
                                           "level=warning"));
}

// Error lines carry f7, f8 and f9 for the three callers above CPrint, innermost first. Each is a
// brace group whose second part is the function and whose third is a line number. Plain info ends
// right after its message. The unknown level 9 is written as error, with caller fields.
TEST_F(LoggingTest, ErrorLinesNameTheirThreeCallers) {
  const std::string file = Run("info", [] {
    LogFromZ();
    CPrint(kInfo, "plain info");
    CPrint(9, "odd level");
  });
  const std::size_t start = file.find("msg=\"start miner fail\" error=\"no engine\" ");
  ASSERT_NE(start, std::string::npos) << file;
  const std::string line = file.substr(start, file.find('\n', start) - start);
  EXPECT_THAT(line, testing::MatchesRegex(".* f7=\"\\{[^,]+,LogFromX,[0-9]+\\}\" f8=\"\\{[^,]+,LogFromY,[0-9]+\\}\" "
                                          "f9=\"\\{[^,]+,LogFromZ,[0-9]+\\}\""));
  EXPECT_NE(file.find("msg=\"plain info\"\n"), std::string::npos) << file;
  EXPECT_NE(file.find("level=error msg=\"odd level\" f7="), std::string::npos);
}

// The barrier releases all 32 threads together, so their error lines are logged at once. Every
// line must still name its own three callers, and all 32 must reach the file. The jthreads join
// when the vector goes, before Run reads the file.
TEST_F(LoggingTest, ErrorLinesFromManyThreadsAtOnceNameTheirCallers) {
  constexpr int kThreads = 32;
  const std::string file = Run("info", [] {
    std::barrier start(kThreads);
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&start] {
        start.arrive_and_wait();
        LogFromZ();
      });
    }
  });
  std::size_t lines = 0;
  for (std::size_t at = file.find("msg=\"start miner fail\""); at != std::string::npos;
       at = file.find("msg=\"start miner fail\"", at + 1)) {
    const std::string line = file.substr(at, file.find('\n', at) - at);
    EXPECT_THAT(line, testing::MatchesRegex(".* f7=\"\\{[^,]+,LogFromX,[0-9]+\\}\" f8=\"\\{[^,]+,LogFromY,[0-9]+\\}\" "
                                            "f9=\"\\{[^,]+,LogFromZ,[0-9]+\\}\""));
    ++lines;
  }
  EXPECT_EQ(lines, std::size_t{kThreads});
}

// Maps merge in order, and an empty one adds nothing. A key met again takes the later value: b is
// 1 and then 2, so the line holds b=2.
TEST_F(LoggingTest, MapsMergeWithLaterKeysWinning) {
  const std::string file = Run("info", [] {
    const utils::Map maps[] = {{{"a", 1}, {"b", 1}}, {}, {{"b", 2}}};
    CPrint(kInfo, "merged", maps);
  });
  EXPECT_NE(file.find("msg=merged a=1 b=2\n"), std::string::npos) << file;
}

// A panic line goes to standard output only and then throws PanicError, so the caller unwinds; the
// file never holds it.
TEST_F(LoggingTest, PanicLineSkipsTheFileAndThrows) {
  std::string out;
  const std::string file = Run(
      "info", [] { EXPECT_THROW(CPrint(kPanic, "broken invariant"), PanicError); }, &out);
  EXPECT_NE(out.find("level=panic msg=\"broken invariant\""), std::string::npos);
  EXPECT_EQ(file.find("broken invariant"), std::string::npos);
}

using LoggingDeathTest = LoggingTest;

// The body runs in a child process. Init without a folder is enough, and the child must exit with
// status 1 once the fatal line is out.
TEST_F(LoggingDeathTest, FatalExitsWithStatusOneAfterWriting) {
  EXPECT_EXIT(
      {
        Init("", "miner.log", "info", 0, false);
        CPrint(kFatal, "cannot go on");
      },
      testing::ExitedWithCode(1), "");
}

// A plain file named file sits where a folder is needed, so dir_/file/log cannot be made. Init
// exits with status 2 and prints the path and the error to standard error.
TEST_F(LoggingDeathTest, UncreatableFolderExitsWithStatusTwo) {
  std::ofstream(dir_ / "file") << "";
  const std::string path = (dir_ / "file" / "log").string();
  EXPECT_EXIT(Init(path, "miner.log", "info", 0, false), testing::ExitedWithCode(2),
              "Failed to create logger folder:" + path + ". err:");
}

}  // namespace
}  // namespace client::logging
