#pragma once
// The built-in entries, in the order the table is built.

#include <span>
#include <string_view>

namespace client::language {

struct BuiltInText {
  std::string_view key;
  std::string_view cn;
  std::string_view en;
};

std::span<const BuiltInText> BuiltInTexts();

}  // namespace client::language
