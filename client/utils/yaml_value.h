#pragma once
// Loosely typed values to and from YAML. Plain scalars resolve as in YAML's
// core schema (null, booleans, integers, floating-point numbers, else text);
// quoted scalars are always text.

#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <expected>
#include <string>

#include "utils/value.h"

namespace client::utils {

// Bounds on a value read from YAML, where aliases can repeat a node any number
// of times: its nesting, and its size with every alias expanded (each node
// counted as a value's own size plus its text).
inline constexpr std::size_t kMaxYamlDepth = 64;
inline constexpr std::size_t kMaxYamlExpandedBytes = 4u << 20;

// The node as a value, walked with an explicit stack. An alias cycle, nesting
// deeper than kMaxYamlDepth or an expansion beyond kMaxYamlExpandedBytes
// fails with a text that names where.
std::expected<Value, std::string> ValueFromYaml(const YAML::Node& node);

// Writes a text, plain when it reads back as the same text, else double-quoted
// with what plain YAML cannot hold escaped. Fails, writing nothing, on a text
// that YAML cannot hold at all: ill-formed UTF-8, U+FFFE or U+FFFF.
std::expected<void, std::string> EmitText(YAML::Emitter& out, const std::string& text);
// Fails on the first text that EmitText refuses; the emitter is then left
// part-way.
std::expected<void, std::string> EmitValue(YAML::Emitter& out, const Value& value);

// True for a scalar written without quotes (so that it may resolve to a
// number, boolean or null).
bool IsPlainScalar(const YAML::Node& node);

}  // namespace client::utils
