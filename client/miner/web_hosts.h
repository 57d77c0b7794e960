#pragma once
// The operator's web services that the miner wrapper calls: the forced-upgrade
// check, the web account and the main web service. The build compiles them
// in from the operator profile.

#include <string>

namespace client::miner {

struct WebHosts {
  std::string versionCheck;  // scheme://host[:port]
  std::string account;
  std::string main;
};

const WebHosts& BuiltInWebHosts();

}  // namespace client::miner
