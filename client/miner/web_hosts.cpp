#include "miner/web_hosts.h"

#include "miner/web_hosts_values.h"

namespace client::miner {

// The hosts are built into one function-local static on first call. That initialization happens
// once even with concurrent callers, and later calls share it.
const WebHosts& BuiltInWebHosts() {
  static const WebHosts hosts{
      .versionCheck = std::string(web_hosts_values::kVersionCheck),
      .account = std::string(web_hosts_values::kAccount),
      .main = std::string(web_hosts_values::kMain),
  };
  return hosts;
}

}  // namespace client::miner
