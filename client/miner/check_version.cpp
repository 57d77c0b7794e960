// The forced-upgrade check of the miner wrapper.
#include <algorithm>
#include <cstdlib>

#include "constDef/build.h"
#include "logging/logging.h"
#include "miner/wrapper.h"
#include "utils/http_client.h"
#include "utils/json_path.h"
#include "utils/open_url.h"

namespace client::miner {
namespace {

// Any other reply code is treated as unanswered and yields empty params, which means no upgrade.
constexpr std::int64_t kAnswered = 200;

// The address comes from the network: only a plain web address is opened,
// only on a desktop, and never through a shell.
std::expected<void, std::string> CheckUpgradeUrl(const std::string& url) {
  // Only these schemes pass; control bytes and DEL are refused too, so the address cannot carry
  // line breaks or escapes into the opener.
  const bool web = url.starts_with("http://") || url.starts_with("https://");
  const bool control = std::ranges::any_of(url, [](unsigned char c) { return c < 0x20 || c == 0x7f; });
  if (!web || control) return std::unexpected<std::string>("not an http(s) address");
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Unset and empty are treated alike, and either display variable is enough.
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return std::unexpected<std::string>("no desktop session");
  return {};
}

}  // namespace

std::expected<entity::Params, base::Error> Wrapper::CheckVersion(const entity::Params&) {
  utils::HttpClient client;
  // Lets the wrapper's stop cancel a post that is still waiting.
  client.SetStopToken(stop_.get_token());
  client.AddFormData("version", std::string(constDef::kVersion));
  client.AddFormData("type", std::string(constDef::kCoin));
  const auto body = client.Post(options_.hosts.versionCheck + "/api/setting/checkVersion");
  if (!body) return std::unexpected(body.error());
  // Non-throwing parse: a malformed body becomes a discarded value instead of raising.
  const auto reply = nlohmann::json::parse(*body, nullptr, false);
  if (utils::JsonIntAt(reply, "code") != kAnswered) return entity::Params();
  const nlohmann::json* upgrade = utils::JsonAtPath(reply, "data.upgrade");
  entity::Params result;
  // True only for a JSON boolean true; a string such as "true" or a number gives false.
  result.Set("upgrade", upgrade && upgrade->is_boolean() && upgrade->get<bool>());
  result.Set("url", utils::JsonTextAt(reply, "data.url"));
  result.Set("message", utils::JsonTextAt(reply, "data.message"));
  return result;
}

void Wrapper::checkVersion() {
  const auto reply = CheckVersion({});
  if (!reply || !reply->GetBool("upgrade")) return;
  const std::string url = reply->GetString("url");
  // An upgrade flag with no address leaves the program running.
  if (url.empty()) return;
  std::string failure;
  if (auto allowed = CheckUpgradeUrl(url); !allowed) {
    failure = allowed.error();
  } else if (auto opened = options_.openUrl ? options_.openUrl(url) : utils::OpenUrl(url); !opened) {
    failure = opened.error().message();
  }
  if (!failure.empty()) logging::CPrint(logging::kError, "open url fail", {{"url", url}, {"error", failure}});
  // The stop with code 1 runs whenever an upgrade with an address was announced, whether or not
  // the address was opened.
  if (options_.stop) options_.stop(1);
}

}  // namespace client::miner
