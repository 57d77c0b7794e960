#include "utils/yaml_file.h"

#include "utils/file.h"

namespace client::utils {
namespace {

// Far beyond any settings file: a runaway file is refused, not read.
constexpr std::size_t kMaxYamlBytes = 1 << 20;

}  // namespace

std::string ParserError(const std::string& path, const std::string& message) {
  return "Parser " + path + " error. " + message;
}

std::expected<YAML::Node, std::string> LoadYamlFile(const std::string& path) {
  auto text = ReadRegularFile(path, kMaxYamlBytes);
  if (!text) return std::unexpected(ParserError(path, text.error()));
  try {
    return YAML::Load(*text);
  } catch (const YAML::Exception& e) {
    return std::unexpected(ParserError(path, e.what()));
  }
}

}  // namespace client::utils
