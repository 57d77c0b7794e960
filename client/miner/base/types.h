#pragma once
// The value kinds that travel through the miner interfaces: loosely typed
// results for a front end and error texts.

#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace client::miner::base {

// A result for a front end: a map, a text, bytes (a JSON binary) or null.
using Value = nlohmann::json;
using Error = std::string;
using Result = std::expected<Value, Error>;
using Status = std::expected<void, Error>;

}  // namespace client::miner::base
