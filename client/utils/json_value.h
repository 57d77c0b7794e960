#pragma once
// Lenient reading of loosely typed JSON values: unreadable input gives 0 or its
// plain text form, never an error.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace client::utils {

// Texts unchanged; integers in decimal; floating-point numbers as the shortest
// decimal that reads back to the same value, without an exponent; booleans
// "true"/"false"; null "<nil>"; byte strings as their bytes; objects and
// arrays as compact JSON.
std::string JsonToString(const nlohmann::json& value);

// Integers as their bit pattern, floating-point x as x + 0.0001 truncated
// toward zero, texts as signed decimal ("+" or "-" allowed); anything else,
// or a number that does not fit, gives 0.
std::int64_t JsonToInt64(const nlohmann::json& value);

// As JsonToInt64, but texts are unsigned decimal without a sign.
std::uint64_t JsonToUint64(const nlohmann::json& value);

}  // namespace client::utils
