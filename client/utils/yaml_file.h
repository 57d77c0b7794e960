#pragma once
// YAML files: loading one, and filling a settings record from it.

#include <yaml-cpp/yaml.h>

#include <expected>
#include <string>

namespace client::utils {

// "Parser <path> error. <message>": how a file that does not read as its
// settings is reported.
std::string ParserError(const std::string& path, const std::string& message);

// Reads the whole file, a regular file of at most 1 MiB, and parses it as
// YAML. A read or parse failure gives ParserError's text with the reason.
std::expected<YAML::Node, std::string> LoadYamlFile(const std::string& path);

// Loads the YAML file into a record that knows how to read itself from a node
// (record.FromYaml(node), giving std::expected<void, std::string>). A node
// the record refuses fails like a parse error.
template <class Record>
std::expected<void, std::string> LoadConfigFromFile(const std::string& path, Record& destination) {
  auto node = LoadYamlFile(path);
  if (!node) return std::unexpected(node.error());
  if (auto filled = destination.FromYaml(*node); !filled) {
    return std::unexpected(ParserError(path, filled.error()));
  }
  return {};
}

}  // namespace client::utils
