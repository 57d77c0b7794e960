#pragma once
// Hint handlers of Nock 11: the interpreter calls one before a hinted body runs
// and one after it. The product of a hint is always its body's product unless
// the before-body handler gives the product itself.

#include <expected>
#include <optional>

#include "vm/interpreter/error.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace vm::interpreter::hints {

// Nothing (run the body), a product (the body does not run) or a failure.
std::optional<std::expected<noun::Noun, Error>> before_body(Context& context, noun::Noun subject,
                                                            noun::Noun tag,
                                                            std::optional<noun::Noun> clue,
                                                            noun::Noun body);

void after_body(Context& context, noun::Noun subject, noun::Noun tag,
                std::optional<noun::Noun> clue, noun::Noun body, noun::Noun product);

}  // namespace vm::interpreter::hints
