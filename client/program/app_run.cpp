/*
 * Merges the configuration file, the flags and the defaults into one configuration. It sets up
 * logging from the result, shares it through SharedConfig and starts the optional profile and
 * summary servers. RunMiner then builds the wrapper, waits in platform::Run and tears the wrapper
 * down, and the servers end after it.
 */
#include "program/app_run.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <set>

#include "config/shared_config.h"
#include "language/texts.h"
#include "logging/logging.h"
#include "miner/chain/nock/miner.h"
#include "miner/util/max_stdio.h"
#include "miner/wrapper.h"
#include "platform/run.h"
#include "program/build_info.h"
#include "program/linked_engine.h"
#include "program/profile_server.h"
#include "summary/summary.h"
#include "utils/file.h"
#include "utils/yaml_file.h"

namespace client::program {
namespace {

std::int64_t DecimalOrZero(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a decimal integer: "8080" gives 8080, while "80a", an empty text or an
  // overflowing value give 0.
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::string HostName() {
  char name[256] = {};
  // The buffer is zeroed and one byte is held back, so the name stays terminated even when
  // truncated.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// The first occurrence of each path, in order.
std::vector<std::string> WithoutRepeats(const std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  std::set<std::string> seen;
  for (const std::string& path : paths) {
    if (seen.insert(path).second) kept.push_back(path);
  }
  return kept;
}

// The miner wrapper with the Nock miner, from the console loop to the
// program's stop, and the shutdown after it; gives the stop's status.
int RunMiner(const std::shared_ptr<config::SharedConfig>& shared, std::int64_t threads, platform::ProgramStop& stop) {
  miner::WrapperOptions options;
  options.config = shared;
  options.engine = &LinkedEngine();
  // Builds a Nock miner for the service the wrapper passes in, holding its own copy of the shared
  // configuration pointer and the threads flag.
  options.newMiner = [shared, threads](miner::base::Service& service) {
    miner::chain::nock::MinerOptions miner;
    miner.service = &service;
    miner.config = shared;
    miner.engine = &LinkedEngine();
    miner.threadsFlag = threads;
    return std::make_shared<miner::chain::nock::Miner>(std::move(miner));
  };
  // Captures the stop by reference; the wrapper is released before this function returns, so the
  // reference does not outlive it.
  options.stop = [&stop](int status) { stop.Ask(status); };
  auto wrapper = std::make_shared<miner::Wrapper>(std::move(options));
  const int exitStatus = platform::Run(*shared->Load(), *wrapper, stop);

  // Spaces are closed and the wrapper stopped only after platform::Run has returned, that is,
  // after the stop was asked for.
  for (const auto& space : wrapper->GetAllSpaces()) space->Close();
  wrapper->Stop();
  // The last holder: the mining threads, their engine miners and the
  // submissions end here, before the program returns.
  wrapper.reset();
  return exitStatus;
}

}  // namespace

void ApplyHttpFlag(const std::string& http, config::HttpSection& section) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t colon = http.find(':', start);
    // When no colon is left, colon - start is huge and substr takes the rest, so "a:8080" yields
    // the pieces "a" and "8080".
    pieces.emplace_back(std::string_view(http).substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (pieces.size() == 2) {
    section.host = std::string(pieces[0]);
    section.port = DecimalOrZero(pieces[1]);
  } else {
    section.port = DecimalOrZero(http);
  }
  // Port 0 leaves enable as the file set it; this never turns the server off.
  if (section.port != 0) section.enable = true;
}

std::expected<Startup, std::string> StartupConfig(const Flags& flags, const std::string& hostName) {
  Startup startup;
  startup.fileMissing = utils::IsMissing(flags.config);
  config::MiningConfig& config = startup.config;
  if (!startup.fileMissing) {
    if (auto loaded = utils::LoadConfigFromFile(flags.config, config); !loaded) return std::unexpected(loaded.error());
  }
  // These flags override the file's values, while the defaults below fill only what both left
  // empty.
  if (!flags.url.empty()) config.Url.proxy = flags.url;
  config.SetFileName(flags.config);
  if (config.Log.name.empty()) config.Log.name = "miner.log";
  if (config.Log.path.empty()) config.Log.path = "./log";
  if (!flags.logPath.empty()) {
    // With logPath "/var" and the default "./log", this gives "/var/log". An absolute log path
    // from the file replaces logPath entirely, as std::filesystem's operator/ does.
    config.Log.path = (std::filesystem::path(flags.logPath) / config.Log.path).lexically_normal().string();
  }
  if (config.Log.lv.empty()) config.Log.lv = "info";
  if (config.Language.empty()) config.Language = "cn";
  if (config.Line.empty()) config.Line = "cn";
  if (!flags.apiKey.empty()) config.ApiKey = flags.apiKey;
  if (!flags.minerName.empty()) config.MinerName = flags.minerName;
  if (config.MinerName.empty()) config.MinerName = hostName;
  if (!flags.http.empty()) ApplyHttpFlag(flags.http, config.Http);
  config.Path = WithoutRepeats(config.Path);
  return startup;
}

int AppRun(std::string_view program, const Flags& flags, platform::ProgramStop& stop) {
  std::unique_ptr<ProfileServer> profile;
  if (!flags.profile.empty()) {
    std::printf("Profile server run at %s\n", flags.profile.c_str());
    std::fflush(stdout);
    // The profile server starts before the version check and lives until AppRun returns, when its
    // destructor stops it.
    profile = ProfileServer::Start(flags.profile);
  }
  if (flags.version) {
    std::printf("%s%s\n", VersionBanner().c_str(), std::string(BannerRule()).c_str());
    std::fflush(stdout);
    return 0;
  }
  miner::util::SetMaxStdio();

  auto loaded = StartupConfig(flags, HostName());
  if (!loaded) return RefuseWithFlagList(program, loaded.error());
  config::MiningConfig& startup = loaded->config;
  if (!utils::PathExists(startup.Log.path)) (void)utils::SafeCreateDir(startup.Log.path);
  logging::Init(startup.Log.path, startup.Log.name, startup.Log.lv, 0, false);
  if (loaded->fileMissing) {
    logging::CPrint(logging::kWarn, "config file not found, using the defaults", {{"file", flags.config}});
  }
  if (!startup.Proxy.url.empty()) startup.SetProxy();
  language::Load();
  auto shared = std::make_shared<config::SharedConfig>(startup);

  summary::Summary& status = summary::Global();
  if (startup.Http.enable && startup.Http.port != 0) {
    logging::CPrint(logging::kInfo, "start summary", {{"host", startup.Http.host}, {"port", startup.Http.port}});
    status.SetVersion(std::string(kServiceVersion));
    status.Start(startup.Http.host, static_cast<int>(startup.Http.port),
                 [shared] { return shared->Load()->MinerName; });
  }
  // A stop asked for during the steps above starts no miner.
  const int exitStatus = stop.Asked() ? stop.Wait() : RunMiner(shared, flags.threads, stop);
  status.Stop();
  logging::Finish();
  return exitStatus;
}

}  // namespace client::program
