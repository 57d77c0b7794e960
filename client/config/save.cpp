#include "config/mining_config.h"
#include "logging/logging.h"
#include "utils/file.h"

namespace client::config {

void MiningConfig::Save() const {
  auto text = ToYaml();
  if (!text) {
    logging::CPrint(logging::kError, "marshal config", {{"error", text.error()}});
    return;
  }
  // Owner-only: the file holds the API key and the web session token.
  if (auto written = utils::WriteFileAtomically(fileName, *text, 0600); !written) {
    logging::CPrint(logging::kError, "write config", {{"error", written.error().message()}});
  }
}

}  // namespace client::config
