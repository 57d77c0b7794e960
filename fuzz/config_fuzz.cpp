// The mining configuration loaded from an arbitrary YAML file, as the client
// loads its own at start. Loading may refuse the file, never fail otherwise.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "config/mining_config.h"
#include "utils/yaml_file.h"

namespace {

const std::string& config_path() {
  static const std::string path = "/tmp/config_fuzz_" + std::to_string(::getpid()) + ".yaml";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = config_path();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  client::config::MiningConfig config;
  (void)client::utils::LoadConfigFromFile(path, config);
  return 0;
}
