#pragma once
// A JSON value as a loosely typed value: objects become maps, arrays lists,
// numbers keep their kind (signed, unsigned or floating), binaries bytes.

#include <nlohmann/json.hpp>

#include "utils/value.h"

namespace client::utils {

// Nested values are converted with an explicit work list, however deep.
Value JsonToValue(const nlohmann::json& json);

}  // namespace client::utils
