#pragma once
// Directory and file helpers, and YAML loading into a settings record.

#include <yaml-cpp/yaml.h>

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace client::utils {

// True when the path's status can be read; false on any error.
bool PathExists(const std::string& path);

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

// Reads the whole file and parses it as YAML. A read failure gives the
// platform's error text; a parse failure "Parser <path> error. <message>".
std::expected<YAML::Node, std::string> LoadYamlFile(const std::string& path);

// Loads the YAML file into a record that knows how to read itself from a node
// (record.FromYaml(node), giving std::expected<void, std::string>). A node
// the record refuses fails like a parse error.
template <class Record>
std::expected<void, std::string> LoadConfigFromFile(const std::string& path, Record& destination) {
  auto node = LoadYamlFile(path);
  if (!node) return std::unexpected(node.error());
  if (auto filled = destination.FromYaml(*node); !filled) {
    return std::unexpected("Parser " + path + " error. " + filled.error());
  }
  return {};
}

}  // namespace client::utils
