#pragma once
// Parsing outside JSON with a bound on its nesting, so that nothing that later
// copies, compares or writes the value (all recursive) can exhaust the stack.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace client::utils {

// Whether arrays and objects in the text nest at most `limit` deep; brackets
// inside strings do not count.
bool JsonNestingWithin(std::string_view text, std::size_t limit);

// The parsed text, or a discarded value when it is not JSON or nests deeper
// than `limit`.
nlohmann::json ParseJsonWithin(std::string_view text, std::size_t limit);

}  // namespace client::utils
