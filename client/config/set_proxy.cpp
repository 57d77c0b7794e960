#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "config/mining_config.h"
#include "logging/logging.h"
#include "utils/url.h"

namespace client::config {

void MiningConfig::SetProxy() const {
  if (Proxy.url.empty()) {
    for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) ::setenv(name, "", 1);
    return;
  }
  auto url = utils::ParseUrl(Proxy.url);
  if (!url) {
    logging::CPrint(logging::kError,
                    "parse proxy url fail, error " + url.error() + " url " + utils::RedactUserInfo(Proxy.url));
    return;
  }
  if (!Proxy.username.empty()) {
    url->user = Proxy.username;
    url->password = Proxy.password;  // an empty password is kept as such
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
