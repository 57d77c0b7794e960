#pragma once
// Lenient reading of loosely typed JSON values: unreadable input gives 0 or its
// plain text form, never an error.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace client::utils {

// JSON scalars follow the rules of ToString, ToInt64 and ToUint64 (value.h);
// null reads as nothing ("<nil>", 0). Byte strings give their bytes, objects
// and arrays their compact JSON text, and 0 as integers.
std::string JsonToString(const nlohmann::json& value);
std::int64_t JsonToInt64(const nlohmann::json& value);
std::uint64_t JsonToUint64(const nlohmann::json& value);

}  // namespace client::utils
