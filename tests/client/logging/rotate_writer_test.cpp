/*
 * Tests RotateWriter, which appends text to a file named after the local date and moves to a new
 * file when the UTC day changes. At each switch it deletes old files that match its own name
 * pattern. The fixture hands the writer a clock that returns now_, so a test sets now_ before each
 * Write. An existing file_lock marker makes the switch skip the clean-up. A failed open comes back
 * from Write as an error text rather than a value.
 */
#include "logging/rotate_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "scoped_time_zone.h"
#include "temp_dir.h"

namespace client::logging {
namespace {

using namespace std::chrono;

class RotateWriterTest : public TempDirTest {
 protected:
  system_clock::time_point now_;
  // The lambda captures this, so the writer must not outlive the fixture; it reads now_ on every
  // call.
  RotateWriter::Clock Clock() {
    return [this] { return now_; };
  }
};

// Local time in Shanghai is UTC+8, so the file changes at 08:00 local.
TEST_F(RotateWriterTest, FileChangesAtMidnightUtcAndIsNamedByTheLocalDate) {
  ScopedTimeZone zone("Asia/Shanghai");
  const auto localAugust14 = sys_days{2025y / August / 14} - 8h;  // 00:00 on 14 August in Shanghai
  struct Step {
    const char* when;
    system_clock::time_point time;
    const char* file;
  };
  // Worked: 16:45 local is 08:45 UTC, and 07:59 local the next day is 23:59 UTC, so both land in
  // the first file. 08:00 local is 00:00 UTC, which starts the second. The two-digit part after
  // the date repeats its day of the month.
  const Step steps[] = {
      {"14 Aug 16:45 local", localAugust14 + 16h + 45min, "miner.log-20250814-14.log"},
      {"15 Aug 07:59 local", localAugust14 + 24h + 7h + 59min, "miner.log-20250814-14.log"},
      {"15 Aug 08:00 local", localAugust14 + 24h + 8h, "miner.log-20250815-15.log"},
      {"2 Sep 08:00 local", sys_days{2025y / September / 2}, "miner.log-20250902-02.log"},
  };
  {
    // The block ends the writer before the files are read, so everything it wrote is closed first.
    RotateWriter writer(dir_.string(), "miner.log", RotateWriter::kDefaultRetention, Clock());
    for (const auto& step : steps) {
      SCOPED_TRACE(step.when);
      now_ = step.time;
      EXPECT_EQ(writer.FileNameAt(now_), (dir_ / step.file).string());
      ASSERT_TRUE(writer.Write(std::string(step.when) + "\n").has_value());
    }
  }
  EXPECT_EQ(ReadFile(dir_ / "miner.log-20250814-14.log"), "14 Aug 16:45 local\n15 Aug 07:59 local\n");
  EXPECT_EQ(ReadFile(dir_ / "miner.log-20250815-15.log"), "15 Aug 08:00 local\n");
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "miner.log-20250815-15.log").c_str(), &st), 0);
  // A new file gets mode 0644 less the process umask. umask(umask(0)) reads the current mask and
  // puts it back.
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~static_cast<unsigned>(::umask(::umask(0))));
}

// Only files matching miner.log-…-….log whose times are older than the retention are deleted.
// kDefaultRetention lies between the 2-day age, which is kept, and the 13-day age, which goes.
// Files of another name or another pattern stay whatever their age, and the switch's marker is
// removed afterwards.
TEST_F(RotateWriterTest, SwitchDeletesPatternFilesOlderThanTheRetention) {
  now_ = sys_days{2025y / August / 14} + 12h;
  // Writes the file, then sets both its access and modification times to old before now_.
  const auto age = [&](const char* name, hours old) {
    std::ofstream(dir_ / name) << "old\n";
    const auto when = system_clock::to_time_t(now_ - old);
    const timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, (dir_ / name).c_str(), times, 0);
  };
  age("miner.log-20250801-01.log", 13 * 24h);
  age("miner.log-20250812-12.log", 2 * 24h);
  age("other.log-20250801-01.log", 13 * 24h);
  age("miner.log.old", 13 * 24h);
  {
    RotateWriter writer(dir_.string(), "miner.log", RotateWriter::kDefaultRetention, Clock());
    ASSERT_TRUE(writer.Write("line\n").has_value());
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "miner.log-20250801-01.log"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "miner.log-20250812-12.log"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "other.log-20250801-01.log"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "miner.log.old"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "miner.log-20250814-14.log_lock"));
}

// A marker already there makes the switch print "failed to rotate" to standard error and skip the
// clean-up; the line is still written.
TEST_F(RotateWriterTest, AnExistingMarkerSkipsCleanUpButNotTheWrite) {
  now_ = sys_days{2025y / August / 14} + 12h;
  RotateWriter writer(dir_.string(), "miner.log", RotateWriter::kDefaultRetention, Clock());
  const std::string file = writer.FileNameAt(now_);
  std::ofstream(file + "_lock") << "";
  testing::internal::CaptureStderr();
  ASSERT_TRUE(writer.Write("line\n").has_value());
  EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with("failed to rotate: "));
  EXPECT_EQ(ReadFile(file), "line\n");
}

// The writer does not create the missing folder, so opening the file fails and Write returns the
// error instead of a value.
TEST_F(RotateWriterTest, UnopenableFileFailsTheWrite) {
  RotateWriter writer((dir_ / "missing").string(), "miner.log", RotateWriter::kDefaultRetention);
  auto written = writer.Write("line\n");
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(written.error().starts_with("failed to open file ")) << written.error();
}

}  // namespace
}  // namespace client::logging
