#include "vm/panic.h"

#include <utility>

namespace vm {
namespace {

// The source tree's root as the compiler saw it: this file's path without its
// own place in the tree. Searching a path for a folder name instead would cut
// at the first match, and a checkout's own directory may carry that name.
std::string_view source_root() {
  constexpr std::string_view self = std::source_location::current().file_name();
  constexpr std::string_view tail = "engine/vm/panic.cpp";
  static_assert(self.ends_with(tail));
  return self.substr(0, self.size() - tail.size());
}

// Source paths are printed relative to the source tree, as they were written.
std::string_view relative_file(std::string_view path) {
  const std::string_view root = source_root();
  return path.starts_with(root) ? path.substr(root.size()) : path;
}

}  // namespace

Panic::Panic(std::string message, std::source_location where, std::string_view revision)
    : message_(std::move(message)) {
  text_ = message_.empty() ? "Panicked at " : "Panicked with " + message_ + " at ";
  text_ += relative_file(where.file_name());
  text_ += ':';
  text_ += std::to_string(where.line());
  text_ += " (git sha: ";
  text_ += revision;
  text_ += ')';
}

void panic(std::string message, std::source_location where) {
  throw Panic(std::move(message), where);
}

}  // namespace vm
