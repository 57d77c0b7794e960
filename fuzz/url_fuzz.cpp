// The URL reader on arbitrary text, as it reads the pool addresses of the
// line list and the proxy setting. A URL that reads must read again, written
// back, as the same URL, and its redacted form must read with no password.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "utils/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = client::utils::ParseUrl(text);
  if (!url) return 0;
  const auto again = client::utils::ParseUrl(url->String());
  if (!again || again->String() != url->String() || again->password != url->password) std::abort();
  if (url->hierarchical) {
    const auto redacted = client::utils::ParseUrl(url->Redacted());
    if (!redacted || redacted->password) std::abort();
  }
  (void)url->HostPort();
  (void)url->Target();
  return 0;
}
