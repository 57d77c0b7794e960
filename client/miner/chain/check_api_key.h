#pragma once
// The form test of an API key: 36 characters in five hyphen-separated pieces.

#include <expected>
#include <string>
#include <string_view>

namespace client::miner::chain {

// "unknown type" for any other form.
std::expected<void, std::string> CheckApiKey(std::string_view key);

}  // namespace client::miner::chain
