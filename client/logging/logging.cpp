#include "logging/logging.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "logging/held_lines.h"
#include "logging/line_format.h"
#include "logging/rotate_writer.h"
#include "utils/stack_trace.h"

namespace client::logging {
namespace {

// Writes every line of levels 1 to 6 into the rotating file, one line at a
// time, for all the loggers that share it.
class FileHook {
 public:
  FileHook(std::string directory, std::string name, std::chrono::seconds retention)
      : writer_(std::move(directory), std::move(name), retention) {}

  void Fire(const Entry& entry) {
    if (entry.level == kPanic) return;
    const std::string line = FormatPlain(entry, Rfc3339Time(entry.time));
    std::lock_guard lock(mu_);
    if (auto written = writer_.Write(line); !written) std::fprintf(stderr, "%s\n", written.error().c_str());
  }

  void AwaitCleanup() {
    std::lock_guard lock(mu_);
    writer_.AwaitCleanup();
  }

 private:
  std::mutex mu_;
  RotateWriter writer_;
};

struct Logger {
  Level level = kInfo;
  bool console = false;   // false: output discarded
  bool terminal = false;  // standard output is a terminal
  std::shared_ptr<FileHook> hook;
  std::mutex mu;

  bool Accepts(Level lineLevel) const { return lineLevel <= level; }

  void Log(const Entry& entry) {
    std::lock_guard lock(mu);
    if (hook) hook->Fire(entry);
    if (!console) return;
    const std::string timestamp = ConsoleTime(entry.time);
    const std::string line = terminal ? FormatTerminal(entry, timestamp) : FormatPlain(entry, timestamp);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
};

// Never destroyed: a line held back by a rate limit may be written by
// logging's own thread while the process exits.
struct Loggers {
  std::mutex mu;
  std::shared_ptr<Logger> print;
};

Loggers& Current() {
  static auto& loggers = *new Loggers;
  return loggers;
}

[[noreturn]] void Die(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::exit(2);
}

// Creates the directory and its missing parents, each with mode 0700.
std::error_code MakeDirectories(const std::filesystem::path& directory) {
  std::filesystem::path partial;
  for (const auto& part : directory) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
  }
  struct stat st;
  if (::stat(directory.c_str(), &st) != 0) return {errno, std::generic_category()};
  if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  return {};
}

std::shared_ptr<FileHook> NewFileRotateHooker(std::string_view path, std::string_view name,
                                              std::uint32_t retentionYears) {
  const std::filesystem::path directory = std::filesystem::absolute(path).lexically_normal();
  std::string folder = directory.string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (auto err = MakeDirectories(folder)) Die("Failed to create logger folder:" + folder + ". err:" + err.message());
  const auto retention =
      retentionYears > 0 ? std::chrono::seconds(std::int64_t{retentionYears} * 365 * 86400) : RotateWriter::kDefaultRetention;
  return std::make_shared<FileHook>(folder, std::string(name), retention);
}

std::shared_ptr<Logger> NewLogger(Level level, bool console, std::shared_ptr<FileHook> hook) {
  auto logger = std::make_shared<Logger>();
  logger->level = level;
  logger->console = console;
  logger->terminal = console && ::isatty(STDOUT_FILENO);
  logger->hook = std::move(hook);
  return logger;
}

std::string CallerText(const utils::Frame& frame) {
  const std::string file = frame.file.empty() ? "?" : std::filesystem::path(frame.file).filename().string();
  const std::size_t slash = frame.function.rfind('/');
  const std::string function = slash == std::string::npos ? frame.function : frame.function.substr(slash + 1);
  return "{" + file + "," + function + "," + std::to_string(frame.line) + "}";
}

// The three functions above CPrint: its caller as "f7", then "f8" and "f9".
void AddCallerFields(utils::Entries& fields) {
  const auto frames = utils::CallStack();
  std::size_t first = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].function.starts_with("client::logging::CPrint")) first = i + 1;
  }
  static constexpr const char* kKeys[] = {"f7", "f8", "f9"};
  for (std::size_t k = 0; k < 3 && first + k < frames.size(); ++k) fields[kKeys[k]] = CallerText(frames[first + k]);
}

Level LineLevel(std::uint32_t level) { return level > kTrace ? kError : static_cast<Level>(level); }

// The line as `logger` would write it; nothing when its level is not logged.
std::optional<Entry> EntryFor(const Logger& logger, std::uint32_t level, std::string_view message,
                              std::span<const utils::Map> fields) {
  const Level lineLevel = LineLevel(level);
  if (!logger.Accepts(lineLevel)) return std::nullopt;
  Entry entry{std::chrono::system_clock::now(), lineLevel, std::string(message), {}};
  for (const utils::Map& map : fields) {
    for (const auto& [key, value] : map.entries()) entry.fields[key] = value;
  }
  if (level <= kError || level > kTrace) AddCallerFields(entry.fields);
  return entry;
}

// The print logger Init installed; none before the first Init.
std::shared_ptr<Logger> InstalledPrintLogger() {
  std::lock_guard lock(Current().mu);
  return Current().print;
}

std::shared_ptr<Logger> PrintLogger() {
  if (auto logger = InstalledPrintLogger()) return logger;
  Init("", "miner.log", "info", 0, false);
  return InstalledPrintLogger();
}

}  // namespace

void Init(std::string_view path, std::string_view name, std::string_view level, std::uint32_t retentionYears,
          bool share) {
  // Read once here rather than by the first error lines, which may come from
  // many threads at once.
  utils::ReadDebugInformation();
  const Level parsed = ParseLevel(level);
  auto hook = path.empty() ? nullptr : NewFileRotateHooker(path, name, retentionYears);
  auto setupLogger = NewLogger(parsed, false, hook);
  auto printLogger = share ? setupLogger : NewLogger(parsed, true, hook);
  {
    std::lock_guard lock(Current().mu);
    Current().print = printLogger;
  }
  if (setupLogger->Accepts(kInfo)) {
    setupLogger->Log(Entry{std::chrono::system_clock::now(), kInfo, "Logger Configuration.",
                           {{"path", std::string(path)}, {"level", std::string(level)}}});
  }
}

void CPrint(std::uint32_t level, std::string_view message, const utils::Map& fields) {
  CPrint(level, message, std::span<const utils::Map>(&fields, 1));
}

void CPrint(std::uint32_t level, std::string_view message, std::span<const utils::Map> fields) {
  const auto logger = PrintLogger();
  const auto entry = EntryFor(*logger, level, message, fields);
  if (!entry) return;
  logger->Log(*entry);
  if (entry->level == kFatal) {
    // Ends at once, like a crash: other threads may still be running, so no
    // static destructors run under them.
    std::fflush(nullptr);
    std::_Exit(1);
  }
  if (entry->level == kPanic) throw PanicError(std::string(message));
}

bool Enabled(std::uint32_t level) { return PrintLogger()->Accepts(LineLevel(level)); }

void Finish() {
  WriteHeldLines();
  const auto logger = InstalledPrintLogger();
  if (logger && logger->hook) logger->hook->AwaitCleanup();
}

std::optional<Entry> NewEntry(std::uint32_t level, std::string_view message, std::span<const utils::Map> fields) {
  return EntryFor(*PrintLogger(), level, message, fields);
}

void Write(const Entry& entry) {
  auto logger = PrintLogger();
  if (logger->Accepts(entry.level)) logger->Log(entry);
}

}  // namespace client::logging
