#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <string>

#include "config/mining_config.h"
#include "logging/logging.h"
#include "utils/url.h"

namespace client::config {
namespace {

// The proxy section as one URL. The user name and password replace any user
// information of the address; one that has no host to carry them is refused
// rather than used without them.
std::expected<utils::Url, std::string> ProxyUrl(const ProxySection& proxy) {
  auto url = utils::ParseUrl(utils::WithHttpScheme(proxy.url));
  if (!url || proxy.username.empty()) return url;
  if (!url->hierarchical) return std::unexpected("no host to carry the user name");
  url->user = proxy.username;
  url->password = proxy.password;  // an empty password is kept as such
  return url;
}

}  // namespace

void MiningConfig::SetProxy() const {
  if (Proxy.url.empty()) {
    for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) ::setenv(name, "", 1);
    return;
  }
  const auto url = ProxyUrl(Proxy);
  if (!url) {
    logging::CPrint(logging::kError,
                    "parse proxy url fail, error " + url.error() + " url " + utils::RedactUserInfo(Proxy.url));
    return;
  }
  const std::string text = url->String();
  ::setenv("HTTP_PROXY", text.c_str(), 1);
  ::setenv("HTTPS_PROXY", text.c_str(), 1);
  if (::setenv("ALL_PROXY", text.c_str(), 1) != 0) {
    logging::CPrint(logging::kError, std::string("set proxy env fail, error ") + std::strerror(errno));
    return;
  }
  logging::CPrint(logging::kInfo, "use proxy " + url->Redacted());
}

}  // namespace client::config
