#pragma once
// The line-list exchange with the operator's service: the POST request, and
// the reply, a Base64 XXTEA-enciphered JSON list that a "session" header
// proves to come from the operator.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <stop_token>
#include <string>
#include <string_view>

#include "miner/server/line/operator_profile.h"

namespace client::miner::server::line {

struct LineListQuery {
  std::string account;    // the pool API key
  std::string line;       // the line group code
  std::string chainName;  // pool name of the "User-Agent" and "X-Pool" headers
};

// A reply as it arrived, whatever its HTTP status.
struct LineListReply {
  std::string body;
  std::string session;  // the "session" header, "" when absent
};

// POSTs the query to the list URL (30 s time-out; abandoned when `stop` is
// asked for). Fails only when no reply arrives, with the transport's error
// text.
std::expected<LineListReply, std::string> RequestLineList(const std::string& url, const LineListQuery& query,
                                                          std::stop_token stop);

// Deepest nesting of arrays and objects accepted in a list or a harvest
// reply; a real one nests three levels.
inline constexpr std::size_t kMaxLineListDepth = 32;

// An accepted list: its deciphered text and that text parsed.
struct LineList {
  std::string text;
  std::shared_ptr<const nlohmann::json> value;  // never null
};

// Deciphers and checks a reply. Refuses, with the reason, a body that is not
// strict Base64 or does not decipher to a JSON object within
// kMaxLineListDepth, and a missing session or one that does not prove it.
std::expected<LineList, std::string> OpenLineList(const LineListReply& reply, const OperatorProfile& profile);

// The 20-character session value of a list whose first line has `url`.
std::string SessionValue(std::string_view layout, std::string_view url, std::int64_t serverTime);

}  // namespace client::miner::server::line
