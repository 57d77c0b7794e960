#pragma once
// What the pool connection hands its Wrapper, each message decoded once by the
// read loop: a job, the login's confirmation, or a binary message of a type
// the connection does not handle itself. Every message reaches the Wrapper at
// most once.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "message/nock/message.pb.h"

namespace client::miner::server::basic {

// A job. A binary job (type MiningInfo) carries its record, or why its body
// is no record; a job sent as JSON text ("job", or a "result" with a "job"
// object) carries none: the client reads no record from JSON.
struct Job {
  std::optional<std::expected<::nock::MiningInfo, std::string>> record;
};

// The pool's confirmation of the login (type Login): the body after the type.
struct Login {
  std::vector<std::uint8_t> body;
};

// A binary message of any other type: the type and the body after it.
struct Binary {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> body;
};

}  // namespace client::miner::server::basic
