#include "vm/interpreter/hints.h"

namespace vm::interpreter::hints {

// No tag is acted on: every hint runs its body and keeps its product.
std::optional<std::expected<noun::Noun, Error>> before_body(Context&, noun::Noun, noun::Noun,
                                                            std::optional<noun::Noun>, noun::Noun) {
  return std::nullopt;
}

void after_body(Context&, noun::Noun, noun::Noun, std::optional<noun::Noun>, noun::Noun,
                noun::Noun) {}

}  // namespace vm::interpreter::hints
