#pragma once
// Starting a thread without an exception: the system can refuse one (no
// memory for its stack, a limit on threads), and a refusal must not end the
// process from whichever thread asked.

#include <expected>
#include <functional>
#include <string>
#include <thread>

namespace client::utils {

// A new thread running `body`, or the system's reason it could not start
// one; `body` then never runs.
std::expected<std::thread, std::string> NewThread(std::function<void()> body);

}  // namespace client::utils
