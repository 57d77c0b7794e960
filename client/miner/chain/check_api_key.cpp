#include "miner/chain/check_api_key.h"

#include <algorithm>

namespace client::miner::chain {

std::expected<void, std::string> CheckApiKey(std::string_view key) {
  // Five pieces means four hyphens.
  if (key.size() != 36 || std::ranges::count(key, '-') != 4) return std::unexpected<std::string>("unknown type");
  return {};
}

}  // namespace client::miner::chain
