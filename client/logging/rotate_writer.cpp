/*
 * Writes one file per day-long period. Write works out the period's path from the injected clock
 * and calls SwitchTo when the path changes. SwitchTo opens the new file and may start a thread
 * that deletes files past the retention. That thread uses `this`, so AwaitCleanup must join it
 * before the next clean-up starts and before the destructor closes fd_.
 */
#include "logging/rotate_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "utils/file.h"

namespace client::logging {
namespace {

std::string ErrnoText(int err) { return std::generic_category().message(err); }

}  // namespace

RotateWriter::RotateWriter(std::string directory, std::string name, std::chrono::seconds retention, Clock clock)
    : directory_(std::move(directory)), name_(std::move(name)), retention_(retention), clock_(std::move(clock)) {}

RotateWriter::~RotateWriter() {
  AwaitCleanup();
  if (fd_ >= 0) ::close(fd_);
}

void RotateWriter::AwaitCleanup() {
  if (cleanup_.joinable()) cleanup_.join();
}

std::string RotateWriter::FileNameAt(std::chrono::system_clock::time_point time) const {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  const auto period = kPeriod.count();
  // This is floor division, so times before the epoch round down. For example, -1 s gives (-1 -
  // 86399) / 86400 * 86400 = -86400, the previous day's start, not 0. For 90000 s it gives 86400.
  const std::time_t start = (seconds >= 0 ? seconds / period : (seconds - period + 1) / period) * period;
  std::tm tm{};
  localtime_r(&start, &tm);
  char date[32];
  // strftime returns 0 when the text doesn't fit, which would leave only directory/name. The day
  // of the month appears twice, inside %Y%m%d and again after the dash.
  const std::size_t n = std::strftime(date, sizeof date, "-%Y%m%d-%d.log", &tm);
  return directory_ + "/" + name_ + std::string(date, n);
}

std::expected<void, std::string> RotateWriter::Write(std::string_view bytes) {
  const auto now = clock_();
  const std::string path = FileNameAt(now);
  // current_ is empty until the first switch, so the first Write always opens a file.
  if (path != current_) {
    auto switched = SwitchTo(path, now);
    if (!switched) return switched;
  }
  if (!utils::WriteAll(fd_, bytes)) return std::unexpected("failed to write file " + current_ + ": " + ErrnoText(errno));
  return {};
}

std::expected<void, std::string> RotateWriter::SwitchTo(const std::string& path,
                                                        std::chrono::system_clock::time_point now) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected("failed to open file " + path + ": " + ErrnoText(errno));
  // The old descriptor is closed only after the new open succeeds. After a failed open, current_
  // keeps the old path, so the next Write tries the switch again.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  current_ = path;

  // The marker keeps two writers of one directory from cleaning at once.
  const std::string marker = path + "_lock";
  const int lock = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  // A marker that can't be created, for example because another writer's clean-up of this period
  // still holds it, only skips the clean-up. The switch itself has already succeeded.
  if (lock < 0) {
    std::fprintf(stderr, "failed to rotate: %s: %s\n", marker.c_str(), ErrnoText(errno).c_str());
    return {};
  }
  ::close(lock);
  // Assigning to a std::thread that is still joinable would call std::terminate, so the previous
  // clean-up is joined first.
  AwaitCleanup();
  // The cutoff is fixed at switch time, now minus the retention, and is passed to the thread by
  // value.
  cleanup_ = std::thread([this, cutoff = now - retention_, marker] { DeleteOldFiles(cutoff, marker); });
  return {};
}

// Deletes <name>-*-*.log files (the name taken literally, not as a pattern)
// last modified before the cutoff, then removes the marker.
void RotateWriter::DeleteOldFiles(std::chrono::system_clock::time_point cutoff, const std::string& marker) const {
  const std::string prefix = name_ + "-";
  const auto cutoffSeconds = std::chrono::system_clock::to_time_t(cutoff);
  if (DIR* dir = ::opendir(directory_.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view file = entry->d_name;
      if (file.size() < prefix.size() + 4 || !file.starts_with(prefix) || !file.ends_with(".log")) continue;
      const std::string_view middle = file.substr(prefix.size(), file.size() - prefix.size() - 4);
      // For name "m", "m-a-b.log" is kept as a candidate (middle "a-b"), while "m-a.log" is
      // skipped because it has no second dash.
      if (middle.find('-') == std::string_view::npos) continue;
      const std::string path = directory_ + "/" + std::string(file);
      struct stat st;
      // lstat reads a symbolic link's own time, not its target's. Entries that can't be read, or
      // are newer than the cutoff, are left in place.
      if (::lstat(path.c_str(), &st) != 0 || st.st_mtime >= cutoffSeconds) continue;
      if (::unlink(path.c_str()) != 0) std::fprintf(stderr, "failed to rotate: %s: %s\n", path.c_str(), ErrnoText(errno).c_str());
    }
    ::closedir(dir);
  } else {
    // The marker is still removed when the directory can't be opened, so a later switch can clean
    // up.
    std::fprintf(stderr, "failed to rotate: %s: %s\n", directory_.c_str(), ErrnoText(errno).c_str());
  }
  ::unlink(marker.c_str());
}

}  // namespace client::logging
