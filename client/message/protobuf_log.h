#pragma once
// Protocol Buffers' own diagnostics (for example "String field ... contains
// invalid UTF-8 data" for each such message a peer sends) go through the
// client's logging, at most a few lines a minute, instead of standard error.

namespace client::message {

// Installs the route. Protocol Buffers allows this only before other threads
// use the library: call it at start-up.
void RouteProtobufLogs();

}  // namespace client::message
