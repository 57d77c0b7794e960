#pragma once
// Starting a thread without an exception: the system can refuse one (no
// memory for its stack, a limit on threads), and a refusal must not end the
// process from whichever thread asked.

#include <expected>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

namespace client::utils {

// A new thread (std::thread or std::jthread) running `body`, or the system's
// reason it could not start one; `body` then never runs.
template <class Thread = std::thread>
std::expected<Thread, std::string> NewThread(std::function<void()> body) {
  try {
    return Thread(std::move(body));
  } catch (const std::system_error& e) {
    return std::unexpected<std::string>(e.what());
  }
}

}  // namespace client::utils
