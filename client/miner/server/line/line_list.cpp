/*
 * Builds and sends the list request with fixed headers and a JSON body, then checks a reply in a
 * fixed order: Base64, XXTEA with the profile's key, a depth-limited JSON parse, and finally the
 * session header compared against a digest. The digest is computed from the profile's layout, the
 * first line's URL and the list's server time. RequestLineList returns the raw reply whatever its
 * HTTP status; only OpenLineList decides whether it is accepted.
 */
#include "miner/server/line/line_list.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "constDef/build.h"
#include "utils/base64.h"
#include "utils/http_client.h"
#include "utils/json_depth.h"
#include "utils/json_path.h"
#include "utils/md5.h"
#include "utils/xxtea.h"

namespace client::miner::server::line {
namespace {

using constDef::kBuildTime;
using constDef::kServiceVersion;
using constDef::kVersion;

constexpr std::chrono::seconds kRequestTimeout{30};
constexpr std::size_t kSessionLength = 20;

std::string UserAgent(std::string_view chainName) {
  return "Tarvo-" + std::string(chainName) + "-Miner " + std::string(kVersion) + " (Build " + std::string(kBuildTime) +
         ")";
}

}  // namespace

std::expected<LineListReply, std::string> RequestLineList(const std::string& url, const LineListQuery& query,
                                                          std::stop_token stop) {
  utils::HttpClient client;
  client.SetTimeout(kRequestTimeout);
  client.SetStopToken(std::move(stop));
  client.AddHeader("User-Agent", UserAgent(query.chainName));
  client.AddHeader("X-Account", query.account);
  client.AddHeader("X-Version", std::string(kServiceVersion));
  client.AddHeader("X-Pool", query.chainName);
  client.AddHeader("X-Line", query.line);
  client.AddHeader("Content-Type", "application/json; charset=utf-8");
  // The account and line code are sent both as headers and in the body, and "tls" is always true.
  const nlohmann::json body = {{"account", query.account}, {"line", query.line}, {"tls", true}};
  // An ill-formed byte in the key or code becomes U+FFFD rather than an exception.
  client.SetPostContents(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  auto replyBody = client.Post(url);
  if (!replyBody) return std::unexpected(std::move(replyBody.error()));
  const auto& response = client.GetResponse();
  // A missing response object gives an empty session, which OpenLineList then refuses.
  return LineListReply{std::move(*replyBody), response ? response->Header("session") : std::string()};
}

std::expected<LineList, std::string> OpenLineList(const LineListReply& reply, const OperatorProfile& profile) {
  const auto cipher = utils::Base64Decode(reply.body);
  if (!cipher) return std::unexpected("list is not Base64");
  const auto plain = utils::XxteaDecrypt(*cipher, utils::XxteaKeyFromText(profile.listKey));
  if (!plain) return std::unexpected("list does not decipher");
  std::string text(plain->begin(), plain->end());
  auto value = std::make_shared<const nlohmann::json>(utils::ParseJsonWithin(text, kMaxLineListDepth));
  // Anything the depth-limited parse yields that is not an object is refused here.
  if (!value->is_object()) return std::unexpected("list is not a JSON object");
  // The session is checked only after parsing because the expected value depends on the list's
  // "lines.0.url" and "serverTime"; a list lacking them is checked with "" and 0.
  if (reply.session.empty()) return std::unexpected("no session header");
  const std::string expected = SessionValue(profile.sessionCheck, utils::JsonTextAt(*value, "lines.0.url"),
                                            utils::JsonIntAt(*value, "serverTime"));
  if (reply.session != expected) return std::unexpected("session does not match");
  return LineList{std::move(text), std::move(value)};
}

std::string SessionValue(std::string_view layout, std::string_view url, std::int64_t serverTime) {
  static constexpr std::string_view kUrl = "{url}";
  static constexpr std::string_view kServerTime = "{serverTime}";
  std::string text;
  // Scans the layout left to right, replacing each "{url}" and "{serverTime}" and copying every
  // other character, unmatched braces included; for the layout "a{url}-{serverTime}" with url "x"
  // and time 5, the text is "ax-5".
  while (!layout.empty()) {
    if (layout.starts_with(kUrl)) {
      text += url;
      layout.remove_prefix(kUrl.size());
    } else if (layout.starts_with(kServerTime)) {
      text += std::to_string(serverTime);
      layout.remove_prefix(kServerTime.size());
    } else {
      text += layout.front();
      layout.remove_prefix(1);
    }
  }
  // Keeps the first kSessionLength characters of the digest text; a shorter text would be kept
  // whole by substr.
  return utils::Md5(text).substr(0, kSessionLength);
}

}  // namespace client::miner::server::line
