#include "utils/yaml_file.h"

#include "utils/file.h"

namespace client::utils {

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
