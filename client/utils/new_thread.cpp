/*
 * Starts a std::thread, turning the system_error its constructor throws on refusal into the error
 * text.
 */
#include "utils/new_thread.h"

#include <system_error>

namespace client::utils {

std::expected<std::thread, std::string> NewThread(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error& e) {
    return std::unexpected<std::string>(e.what());
  }
}

}  // namespace client::utils
