#pragma once
// The operator's settings for the pool line list, shared with the operator's
// line-list service. The build compiles them in from a profile file.

#include <string>
#include <vector>

namespace client::miner::server::line {

struct OperatorProfile {
  // Line-list services: "scheme://host[:port]", or a bare host reached by https.
  std::vector<std::string> lineHosts;
  // The key text of the enciphered list; its first 16 bytes key the cipher.
  std::string listKey;
  // Layout of the text whose MD5 proves a list: "{url}" stands for the first
  // line's URL, "{serverTime}" for the list's server time.
  std::string sessionCheck;
};

// The profile that the build compiled in.
const OperatorProfile& BuiltInProfile();

}  // namespace client::miner::server::line
