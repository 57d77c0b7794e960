#pragma once
// Reading the environment.

#include <initializer_list>
#include <string>

namespace client::utils {

// The value of the first of the variables that is set and not empty, in the
// order given (as "HTTP_PROXY" before "http_proxy"); empty when none is.
std::string FirstEnv(std::initializer_list<const char*> names);

}  // namespace client::utils
