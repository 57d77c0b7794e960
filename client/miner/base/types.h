#pragma once
// The value kinds that travel through the miner interfaces: loosely typed
// results for a front end, error texts, and what the pool connection hands
// over (a binary message reader or a parsed JSON text message).

#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "miner/server/basic/basic.h"

namespace client::miner::base {

// A result for a front end: a map, a text, bytes (a JSON binary) or null.
using Value = nlohmann::json;
using Error = std::string;
using Result = std::expected<Value, Error>;
using Status = std::expected<void, Error>;

// A message from the pool as the connection hands it to a callback: a
// binary message reader or a parsed JSON text message.
using Incoming = server::basic::Message;

}  // namespace client::miner::base
