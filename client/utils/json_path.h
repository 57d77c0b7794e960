#pragma once
// Reading a JSON value by a dot-separated path ("lines.0.url"): names step
// into objects, decimal indexes into arrays.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace client::utils {

// The value at the path, or nullptr when a step is missing. The empty path
// is the value itself.
const nlohmann::json* JsonAtPath(const nlohmann::json& root, std::string_view path);

// The value at the path read leniently (JsonToString, JsonToInt64); a missing
// path or null reads as "", a missing path as 0.
std::string JsonTextAt(const nlohmann::json& root, std::string_view path);
std::int64_t JsonIntAt(const nlohmann::json& root, std::string_view path);

}  // namespace client::utils
