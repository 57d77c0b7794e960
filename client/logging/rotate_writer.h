#pragma once
// A log file that changes every 24 hours at 00:00 UTC. The file of a period
// is named <name>-%Y%m%d-%d.log after the period's start in local time; when a
// new file starts, files of the same name pattern older than the retention
// are deleted on a background thread.

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace client::logging {

class RotateWriter {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  static constexpr std::chrono::seconds kPeriod{86400};
  static constexpr std::chrono::seconds kDefaultRetention{7 * 86400};

  RotateWriter(std::string directory, std::string name, std::chrono::seconds retention,
               Clock clock = std::chrono::system_clock::now);
  RotateWriter(const RotateWriter&) = delete;
  RotateWriter& operator=(const RotateWriter&) = delete;
  ~RotateWriter();

  // Appends to the current period's file, switching files first when the
  // period has changed. Failures are texts for standard error.
  std::expected<void, std::string> Write(std::string_view bytes);

  // The full path of the file for the period holding `time`.
  std::string FileNameAt(std::chrono::system_clock::time_point time) const;

  // Returns once the clean-up of old files that the last switch started, if
  // any, has ended.
  void AwaitCleanup();

 private:
  std::expected<void, std::string> SwitchTo(const std::string& path, std::chrono::system_clock::time_point now);
  void DeleteOldFiles(std::chrono::system_clock::time_point cutoff, const std::string& marker) const;

  const std::string directory_;
  const std::string name_;
  const std::chrono::seconds retention_;
  const Clock clock_;
  int fd_ = -1;
  std::string current_;
  std::thread cleanup_;  // the last clean-up, joined before the next one starts
};

}  // namespace client::logging
