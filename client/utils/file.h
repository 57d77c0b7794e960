#pragma once
// Directory and file helpers.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace client::utils {

// True when the path's status can be read; false on any error.
bool PathExists(const std::string& path);

// True when nothing is at the path (a dangling link counts); false when
// something is, or when it cannot be looked up for another reason.
bool IsMissing(const std::string& path);

// Creates that one directory (mode 0777 before the umask) unless the path
// exists. Parents are not created: a missing parent is an error.
std::expected<void, std::error_code> SafeCreateDir(const std::string& path);

// Writes all of `bytes` to the descriptor, retrying short writes and
// interruptions; false on the first failure (errno tells why).
bool WriteAll(int fd, std::string_view bytes);

// Replaces the file's contents with `bytes`: writes a temporary file with
// `mode` in the same directory, flushes it to disk and renames it over the
// path, so a crash leaves either the old file or the new one. A symbolic link
// at the path is followed, so the link stays and its target is replaced (or
// created, when the link dangles); a loop of links fails with ELOOP.
std::expected<void, std::error_code> WriteFileAtomically(const std::string& path, std::string_view bytes,
                                                         unsigned mode);

// The bytes of the regular file at `path`, which may hold at most `maxBytes`.
// Anything else there (a directory, a FIFO, a device) and a longer file are
// refused with a text that names the path and the reason. Opening never
// waits, not even for a FIFO's writer.
std::expected<std::string, std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes);

}  // namespace client::utils
