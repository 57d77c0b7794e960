#include "utils/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace client::utils {

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool IsMissing(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

std::expected<void, std::error_code> SafeCreateDir(const std::string& path) {
  if (PathExists(path)) return {};
  if (::mkdir(path.c_str(), 0777) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  return {};
}

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

// As many links in a row as the kernel follows.
constexpr int kMaxLinkHops = 40;

// The file that a chain of symbolic links at `path` ends in, which need not
// exist yet (a dangling link names the file to create). A loop fails.
std::expected<std::string, std::error_code> ResolveLinks(const std::string& path) {
  std::filesystem::path current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current.string();
      return std::unexpected(LastError());
    }
    if (!S_ISLNK(st.st_mode)) return current.string();
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
    if (ec) return std::unexpected(ec);
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return std::unexpected(std::error_code(ELOOP, std::generic_category()));
}

// What the descriptor opened, when it is a regular file of at most
// `maxBytes`; else the reason. The file may grow after it was opened, so its
// length counts as read, not as its status gives it.
std::expected<std::string, std::string> ReadOpenedFile(int fd, std::size_t maxBytes) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::unexpected(std::generic_category().message(errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(std::generic_category().message(EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected<std::string>("not a regular file");
  std::string text;
  char buf[65536];
  while (text.size() <= maxBytes) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, maxBytes + 1 - text.size()));
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::generic_category().message(errno));
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  return std::unexpected("more than " + std::to_string(maxBytes) + " bytes");
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::expected<void, std::error_code> WriteFileAtomically(const std::string& path, std::string_view bytes,
                                                         unsigned mode) {
  const auto resolved = ResolveLinks(path);
  if (!resolved) return std::unexpected(resolved.error());
  const std::string& target = *resolved;
  std::string temp = target + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(LastError());
  const bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const std::error_code writeError = written ? std::error_code() : LastError();
  if (::close(fd) != 0 && written) {
    const std::error_code closeError = LastError();
    ::unlink(temp.c_str());
    return std::unexpected(closeError);
  }
  if (!written) {
    ::unlink(temp.c_str());
    return std::unexpected(writeError);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const std::error_code renameError = LastError();
    ::unlink(temp.c_str());
    return std::unexpected(renameError);
  }
  // The rename itself reaches the disk with the directory.
  const std::string directory = std::filesystem::path(target).parent_path().string();
  const int dir = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::expected<std::string, std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::unexpected("open " + path + ": " + std::generic_category().message(errno));
  auto text = ReadOpenedFile(fd, maxBytes);
  ::close(fd);
  if (!text) return std::unexpected("read " + path + ": " + text.error());
  return text;
}

}  // namespace client::utils
