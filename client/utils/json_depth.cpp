/*
 * Scans JSON text for its deepest bracket nesting before handing it to the parser, so over-deep
 * input is turned away without any recursion.
 */
#include "utils/json_depth.h"

namespace client::utils {

bool JsonNestingWithin(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

nlohmann::json ParseJsonWithin(std::string_view text, std::size_t limit) {
  if (!JsonNestingWithin(text, limit)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace client::utils
