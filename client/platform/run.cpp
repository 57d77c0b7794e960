/*
 * Builds the start banner, hides the API key, prepares the stop signals for sigwait, and drives
 * the console run from the miner's start to the wrapper's release once the stop arrives.
 */
#include "platform/run.h"

#include <cstdio>

#include "logging/logging.h"
#include "miner/chain/check_api_key.h"
#include "miner/chain/nock/embedded_kernel.h"
#include "program/build_info.h"

namespace client::platform {

using miner::chain::nock::BuiltInKernel;
using miner::chain::nock::KernelText;

std::string MaskApiKey(std::string_view key) {
  // For "abcdefgh", hidden is 4 and the result is "****efgh". For "abc", hidden is 3 and substr(3)
  // is empty, giving "***".
  const std::size_t hidden = key.size() > 4 ? key.size() - 4 : key.size();
  return std::string(hidden, '*') + std::string(key.substr(hidden));
}

std::string StartBanner(const config::MiningConfig& config) {
  return program::VersionBanner() + "**** Kernel:" + KernelText(BuiltInKernel()) + "\n**** MinerName:" +
         config.MinerName + "\n**** ApiKey:" + MaskApiKey(config.ApiKey) + "\n**** Path count:" +
         std::to_string(config.Path.size()) + "\n" + std::string(program::BannerRule()) + "\n";
}

sigset_t BlockStopSignals() {
  // A shell starts background jobs with these ignored, and an ignored signal
  // never reaches sigwait.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Threads created afterwards inherit this mask, which is why the call must come before any
  // thread starts.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

int Run(const config::MiningConfig& config, miner::base::Api& api, ProgramStop& stop) {
  std::fputs(StartBanner(config).c_str(), stdout);
  if (!miner::chain::CheckApiKey(config.ApiKey)) std::puts("Invalid apikey or address");
  std::fflush(stdout);
  // A failed start is only logged; the run still waits for the stop and then releases the wrapper.
  if (auto started = api.Start(); !started) {
    logging::CPrint(logging::kError, "miner start error", {{"error", started.error()}});
  }
  const int status = stop.Wait();
  api.Release();
  return status;
}

}  // namespace client::platform
