#include "utils/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace client::utils {

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::expected<void, std::error_code> SafeCreateDir(const std::string& path) {
  if (PathExists(path)) return {};
  if (::mkdir(path.c_str(), 0777) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  return {};
}

namespace {

std::expected<std::string, std::string> ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected("open " + path + ": " + std::generic_category().message(errno));
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return std::unexpected("read " + path + ": " + std::generic_category().message(err));
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace

std::expected<YAML::Node, std::string> LoadYamlFile(const std::string& path) {
  auto text = ReadWholeFile(path);
  if (!text) return std::unexpected(text.error());
  try {
    return YAML::Load(*text);
  } catch (const YAML::Exception& e) {
    return std::unexpected("Parser " + path + " error. " + e.what());
  }
}

}  // namespace client::utils
