#pragma once
// Start-up registration of every schema the client carries.

#include <expected>
#include <string>

namespace client::message {

// Makes sure the nock, service and quarn.api.v1 files and the Google API
// annotations are in the process-wide generated pool (a static library drops
// generated files that nothing names), and builds the operator service's HTTP
// route patterns; routes the library's diagnostics into the client's log
// (RouteProtobufLogs). Fails only if a schema's HTTP binding does not compile.
std::expected<void, std::string> RegisterSchemas();

}  // namespace client::message
