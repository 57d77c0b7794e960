#include "program/service.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <system_error>

#include "program/build_info.h"

extern char** environ;

namespace client::program {
namespace {

constexpr std::string_view kDefaultConfig = "config.yaml";

// One word of an ExecStart line, quoted for systemd; no newlines possible.
std::expected<std::string, std::string> QuoteForSystemd(std::string_view word) {
  std::string quoted = "\"";
  for (const char c : word) {
    if (c == '\n' || c == '\r' || c == '\0') return std::unexpected("unit value holds a line break: " + std::string(word));
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    if (c == '$') quoted += '$';
    quoted += c;
  }
  return quoted + '"';
}

// A whole-line unit value: specifiers escaped, no line breaks.
std::expected<std::string, std::string> UnitValue(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    if (c == '\n' || c == '\r' || c == '\0') return std::unexpected("unit value holds a line break: " + std::string(value));
    if (c == '%') escaped += '%';
    escaped += c;
  }
  return escaped;
}

}  // namespace

ServiceDefinition DefineService(const std::string& config, const std::filesystem::path& directory) {
  ServiceDefinition service;
  service.name = ServiceName();
  service.displayName = service.name;
  service.description = service.name + " Version " + std::string(kServiceVersion);
  service.workingDirectory = directory;
  if (!config.empty()) {
    const std::string path = config == kDefaultConfig ? (directory / kDefaultConfig).string() : config;
    service.arguments = {"-config=" + path, "-logPath=" + directory.string()};
  }
  return service;
}

std::expected<void, std::string> RunCommand(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::string line;
  for (const std::string& word : command) line += (line.empty() ? "" : " ") + word;
  pid_t pid = 0;
  if (const int error = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ); error != 0) {
    return std::unexpected(line + ": " + std::generic_category().message(error));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(line + ": " + std::generic_category().message(errno));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status)) return std::unexpected(line + ": exit status " + std::to_string(WEXITSTATUS(status)));
  return std::unexpected(line + ": ended by signal " + std::to_string(WTERMSIG(status)));
}

std::expected<std::string, std::string> UnitFile(const ServiceDefinition& service,
                                                 const std::filesystem::path& executable) {
  auto exec = QuoteForSystemd(executable.string());
  if (!exec) return exec;
  for (const std::string& argument : service.arguments) {
    auto quoted = QuoteForSystemd(argument);
    if (!quoted) return quoted;
    *exec += ' ' + *quoted;
  }
  const auto description = UnitValue(service.description);
  const auto directory = UnitValue(service.workingDirectory.string());
  if (!description) return description;
  if (!directory) return directory;
  // The program leaves with status 1 once stopped; it stops on the second
  // signal, so the stop timeout is short.
  return "[Unit]\n"
         "Description=" + *description + "\n"
         "Wants=network-online.target\n"
         "After=network-online.target\n"
         "\n"
         "[Service]\n"
         "ExecStart=" + *exec + "\n"
         "WorkingDirectory=" + *directory + "\n"
         "Restart=always\n"
         "RestartSec=120\n"
         "SuccessExitStatus=1\n"
         "TimeoutStopSec=5\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

SystemdService::SystemdService(ServiceDefinition service, SystemdOptions options)
    : service_(std::move(service)), options_(std::move(options)) {}

std::filesystem::path SystemdService::UnitPath() const {
  return options_.root / "etc/systemd/system" / (service_.name + ".service");
}

std::expected<void, std::string> SystemdService::CheckSystemd() const {
  std::error_code error;
  if (std::filesystem::is_directory(options_.root / "run/systemd/system", error)) return {};
  return std::unexpected("systemd is not running on this host: no service manager to control the service");
}

std::expected<void, std::string> SystemdService::Systemctl(std::string_view verb) const {
  if (auto running = CheckSystemd(); !running) return running;
  return options_.run({"systemctl", std::string(verb), service_.name + ".service"});
}

std::expected<void, std::string> SystemdService::Install() const {
  if (auto running = CheckSystemd(); !running) return running;
  const std::filesystem::path path = UnitPath();
  std::error_code error;
  if (std::filesystem::exists(path, error)) return std::unexpected("Init already exists: " + path.string());
  const auto unit = UnitFile(service_, options_.executable);
  if (!unit) return std::unexpected(unit.error());
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << *unit;
    if (!file.flush()) return std::unexpected("write " + path.string() + ": " + std::strerror(errno));
  }
  std::filesystem::permissions(path, std::filesystem::perms(0644), error);
  if (auto reloaded = options_.run({"systemctl", "daemon-reload"}); !reloaded) return reloaded;
  return options_.run({"systemctl", "enable", service_.name + ".service"});
}

std::expected<void, std::string> SystemdService::Uninstall() const {
  if (auto disabled = Systemctl("disable"); !disabled) return disabled;
  std::error_code error;
  if (!std::filesystem::remove(UnitPath(), error)) {
    return std::unexpected("remove " + UnitPath().string() + ": " + (error ? error.message() : "not installed"));
  }
  return options_.run({"systemctl", "daemon-reload"});
}

std::expected<void, std::string> SystemdService::Start() const { return Systemctl("start"); }
std::expected<void, std::string> SystemdService::Stop() const { return Systemctl("stop"); }
std::expected<void, std::string> SystemdService::Restart() const { return Systemctl("restart"); }

void PrintDatedError(std::string_view text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  std::fprintf(stderr, "%s %.*s\n", stamp, static_cast<int>(text.size()), text.data());
}

int ControlService(std::string_view verb, const SystemdService& service) {
  using Operation = std::expected<void, std::string> (SystemdService::*)() const;
  static constexpr std::pair<std::string_view, Operation> kVerbs[] = {
      {"install", &SystemdService::Install}, {"uninstall", &SystemdService::Uninstall},
      {"start", &SystemdService::Start},     {"stop", &SystemdService::Stop},
      {"restart", &SystemdService::Restart},
  };
  for (const auto& [name, operation] : kVerbs) {
    if (name != verb) continue;
    if (auto done = (service.*operation)(); !done) {
      PrintDatedError(done.error());
    } else {
      std::printf("%.*s success\n", static_cast<int>(name.size()), name.data());
    }
    return 1;
  }
  std::printf("Parameter error, valid parameters are: install, start, stop, uninstall\n");
  return 1;
}

}  // namespace client::program
