// The operator's line-list reply on arbitrary bytes: the first line is the
// "session" header, the rest the body. Opening it may refuse it, never fail
// otherwise.

#include <cstdint>
#include <string_view>

#include "miner/server/line/line_list.h"
#include "miner/server/line/operator_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  client::miner::server::line::LineListReply reply;
  reply.session = std::string(input.substr(0, newline));
  if (newline != std::string_view::npos) reply.body = std::string(input.substr(newline + 1));
  (void)client::miner::server::line::OpenLineList(reply, client::miner::server::line::BuiltInProfile());
  return 0;
}
