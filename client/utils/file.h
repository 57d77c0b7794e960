#pragma once
// Directory and file helpers, and YAML loading into a settings record.

#include <yaml-cpp/yaml.h>

#include <expected>
#include <string>
#include <system_error>

namespace client::utils {

// True when the path's status can be read; false on any error.
bool PathExists(const std::string& path);

// Creates that one directory (mode 0777 before the umask) unless the path
// exists. Parents are not created: a missing parent is an error.
std::expected<void, std::error_code> SafeCreateDir(const std::string& path);

// Reads the whole file and parses it as YAML. A read failure gives the
// platform's error text; a parse failure "Parser <path> error. <message>".
std::expected<YAML::Node, std::string> LoadYamlFile(const std::string& path);

// Loads the YAML file into a record that knows how to read itself from a node
// (record.FromYaml(node)).
template <class Record>
std::expected<void, std::string> LoadConfigFromFile(const std::string& path, Record& destination) {
  auto node = LoadYamlFile(path);
  if (!node) return std::unexpected(node.error());
  destination.FromYaml(*node);
  return {};
}

}  // namespace client::utils
