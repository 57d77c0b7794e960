/*
 * Builds the built-in profile once, on the first call, from the compiled-in host list, list key
 * and session layout, and returns that same instance on every later call.
 */
#include "miner/server/line/operator_profile.h"

#include "miner/server/line/operator_profile_values.h"

namespace client::miner::server::line {

const OperatorProfile& BuiltInProfile() {
  static const OperatorProfile profile{
      .lineHosts = {std::begin(profile_values::kLineHosts), std::end(profile_values::kLineHosts)},
      .listKey = std::string(profile_values::kListKey),
      .sessionCheck = std::string(profile_values::kSessionCheck),
  };
  return profile;
}

}  // namespace client::miner::server::line
