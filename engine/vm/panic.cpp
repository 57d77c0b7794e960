#include "vm/panic.h"

#include <utility>

namespace vm {
namespace {

// Source paths are printed relative to the source tree, as they were written.
std::string_view relative_file(std::string_view path) {
  const auto at = path.find("engine/");
  return at == std::string_view::npos ? path : path.substr(at);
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
