/*
 * Launches an external opener on a web address with posix_spawnp, which searches PATH for it, and
 * reaps the child from a detached thread.
 */
#include "utils/open_url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <thread>

extern char** environ;

namespace client::utils {
namespace {

bool IsWebAddress(const std::string& url) {
  std::string head = url.substr(0, 8);
  std::ranges::transform(head, head.begin(), [](unsigned char c) { return std::tolower(c); });
  return head.starts_with("http://") || head.starts_with("https://");
}

}  // namespace

std::expected<void, std::error_code> OpenUrl(const std::string& url, const std::string& opener) {
  if (!IsWebAddress(url)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  char* argv[] = {const_cast<char*>(opener.c_str()), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  const int err = ::posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ);
  // posix_spawnp returns its error number instead of setting errno.
  if (err != 0) return std::unexpected(std::error_code(err, std::generic_category()));
  // Reap the opener when it ends so that it leaves no zombie behind.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return {};
}

}  // namespace client::utils
