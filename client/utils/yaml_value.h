#pragma once
// Loosely typed values to and from YAML. Plain scalars resolve as in YAML's
// core schema (null, booleans, integers, floating-point numbers, else text);
// quoted scalars are always text.

#include <yaml-cpp/yaml.h>

#include <string>

#include "utils/value.h"

namespace client::utils {

Value ValueFromYaml(const YAML::Node& node);

// Writes a text, quoted when a reader would otherwise take it for another kind.
void EmitText(YAML::Emitter& out, const std::string& text);
void EmitValue(YAML::Emitter& out, const Value& value);

// True for a scalar written without quotes (so that it may resolve to a
// number, boolean or null).
bool IsPlainScalar(const YAML::Node& node);

}  // namespace client::utils
