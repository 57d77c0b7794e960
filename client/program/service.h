#pragma once
// The program as a system service: its definition, and the service manager
// of the host (systemd) that installs, removes, starts, stops and restarts it.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace client::program {

struct ServiceDefinition {
  std::string name;
  std::string displayName;
  std::string description;
  std::vector<std::string> arguments;
  std::filesystem::path workingDirectory;
};

// The service of the program started in `directory` with the flag `config`:
// "-config=<path>" and "-logPath=<directory>" (the default "config.yaml"
// becomes absolute under `directory`), or no arguments for an empty `config`.
ServiceDefinition DefineService(const std::string& config, const std::filesystem::path& directory);

// Runs a program with its arguments, without a shell, and waits for it; an
// error names the command and how it ended.
using CommandRunner = std::function<std::expected<void, std::string>(const std::vector<std::string>& command)>;
std::expected<void, std::string> RunCommand(const std::vector<std::string>& command);

// The unit file of the service running `executable`.
std::expected<std::string, std::string> UnitFile(const ServiceDefinition& service,
                                                 const std::filesystem::path& executable);

struct SystemdOptions {
  // Prefix of the systemd paths (/run/systemd/system, /etc/systemd/system).
  std::filesystem::path root = "/";
  std::filesystem::path executable;
  CommandRunner run = RunCommand;
};

class SystemdService {
 public:
  SystemdService(ServiceDefinition service, SystemdOptions options);

  std::expected<void, std::string> Install() const;
  std::expected<void, std::string> Uninstall() const;
  std::expected<void, std::string> Start() const;
  std::expected<void, std::string> Stop() const;
  std::expected<void, std::string> Restart() const;

  std::filesystem::path UnitPath() const;

 private:
  std::expected<void, std::string> CheckSystemd() const;
  std::expected<void, std::string> Systemctl(std::string_view verb) const;

  ServiceDefinition service_;
  SystemdOptions options_;
};

// Performs a service verb and prints its success line or its error; the exit
// status, 1 whatever happened.
int ControlService(std::string_view verb, const SystemdService& service);

// "2006/01/02 15:04:05 text" on standard error, in local time.
void PrintDatedError(std::string_view text);

}  // namespace client::program
