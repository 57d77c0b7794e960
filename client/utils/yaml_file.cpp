#include "utils/yaml_file.h"

#include "utils/file.h"

namespace client::utils {

std::string ParserError(const std::string& path, const std::string& message) {
  return "Parser " + path + " error. " + message;
}

std::expected<YAML::Node, std::string> LoadYamlFile(const std::string& path) {
  auto text = ReadWholeFile(path);
  if (!text) return std::unexpected(ParserError(path, text.error()));
  try {
    return YAML::Load(*text);
  } catch (const YAML::Exception& e) {
    return std::unexpected(ParserError(path, e.what()));
  }
}

}  // namespace client::utils
