#pragma once
// The one exception type of an invariant breach. It unwinds to the top of the
// thread (or evaluation) that owns the NockStack; nothing below that catches it.

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace vm {

class Panic : public std::exception {
 public:
  // An empty message gives "Panicked at FILE:LINE (git sha: REV)", any other
  // "Panicked with MESSAGE at FILE:LINE (git sha: REV)".
  Panic(std::string message, std::source_location where, std::string_view revision = "unknown");

  const char* what() const noexcept override { return text_.c_str(); }
  // The message alone, without the location frame.
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
  std::string text_;
};

[[noreturn]] void panic(std::string message,
                        std::source_location where = std::source_location::current());

}  // namespace vm
