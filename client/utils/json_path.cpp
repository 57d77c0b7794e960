/*
 * Walks a JSON value one dot-separated segment at a time, each segment stepping into an object by
 * key or into an array by index, and stops with nullptr at the first step that finds nothing.
 */
#include "utils/json_path.h"

#include <charconv>
#include <string>

#include "utils/json_value.h"

namespace client::utils {
namespace {

const nlohmann::json* Step(const nlohmann::json& value, std::string_view name) {
  if (value.is_object()) {
    auto it = value.find(std::string(name));
    return it == value.end() ? nullptr : &*it;
  }
  if (value.is_array()) {
    std::size_t index = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
    // The whole segment must be decimal digits and within the array: "01" is index 1, while "+1",
    // "1x" or an empty segment find nothing.
    if (error != std::errc() || end != name.data() + name.size() || index >= value.size()) return nullptr;
    return &value[index];
  }
  return nullptr;
}

}  // namespace

const nlohmann::json* JsonAtPath(const nlohmann::json& root, std::string_view path) {
  const nlohmann::json* at = &root;
  while (at != nullptr && !path.empty()) {
    const std::size_t dot = path.find('.');
    at = Step(*at, path.substr(0, dot));
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  }
  return at;
}

std::string JsonTextAt(const nlohmann::json& root, std::string_view path) {
  const nlohmann::json* value = JsonAtPath(root, path);
  // Here null reads as the empty text, not as JsonToString's "<nil>".
  return value == nullptr || value->is_null() ? std::string() : JsonToString(*value);
}

std::int64_t JsonIntAt(const nlohmann::json& root, std::string_view path) {
  const nlohmann::json* value = JsonAtPath(root, path);
  return value == nullptr ? 0 : JsonToInt64(*value);
}

}  // namespace client::utils
