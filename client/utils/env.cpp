#include "utils/env.h"

#include <cstdlib>

namespace client::utils {

// Checks each name with getenv in order, copying the first non-empty value into the returned
// string.
std::string FirstEnv(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace client::utils
