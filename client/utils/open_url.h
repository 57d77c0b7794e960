#pragma once
// Opening a web address in the desktop's browser.

#include <expected>
#include <string>
#include <system_error>

namespace client::utils {

// Starts `opener` (the desktop's "xdg-open") with the URL as its only
// argument, without a shell and without waiting for it. Only http and https
// addresses are handed on: the address may come from a remote reply, and the
// opener would also open local files and programs.
std::expected<void, std::error_code> OpenUrl(const std::string& url, const std::string& opener = "xdg-open");

}  // namespace client::utils
