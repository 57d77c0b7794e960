// The miner program: one service verb, or the miner itself until a SIGINT
// or SIGTERM (a second one ends it at once).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/program_stop.h"
#include "platform/run.h"
#include "program/app_run.h"
#include "program/flags.h"
#include "program/service.h"

namespace {

using namespace client::program;

// The systemd paths live under NOCK_SERVICE_ROOT when it is set.
SystemdOptions ServiceManager() {
  SystemdOptions options;
  if (const char* root = std::getenv("NOCK_SERVICE_ROOT"); root != nullptr && *root != '\0') options.root = root;
  std::error_code error;
  options.executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const sigset_t stopSignals = client::platform::BlockStopSignals();
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const auto flags = ParseFlags(arguments);
  if (!flags) {
    if (!flags.error().help) return RefuseWithFlagList(argv[0], flags.error().error);
    std::fputs(FlagList(argv[0]).c_str(), stderr);
    return 0;
  }
  if (!flags->service.empty()) {
    std::error_code error;
    const SystemdService service(DefineService(flags->config, std::filesystem::current_path(error)), ServiceManager());
    return ControlService(flags->service, service);
  }
  client::platform::ProgramStop stop;
  auto watch = client::platform::StopSignalWatch::Start(stopSignals, stop);
  if (!watch) {
    std::fprintf(stderr, "cannot watch the stop signals: %s\n", watch.error().c_str());
    return 1;
  }
  return AppRun(argv[0], *flags, stop);
}
