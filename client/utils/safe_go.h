#pragma once
// Guarded threads: a crash of the body (an exception that nothing inside it
// handles) ends only that thread, after its trace is printed.

#include <functional>
#include <string>
#include <thread>

namespace client::utils {

// Starts a thread running `function` and hands it to the caller, whose
// handle joins it: whatever the body borrows must outlive the handle. On a
// crash it prints "panic : " followed by the crash text and the stack on
// standard output and hands the same text to `onCrash` when one is given.
// A thread the system cannot start is logged as an error ("start thread
// fail") and an empty handle returned; the function never runs.
[[nodiscard]] std::jthread SafeGo(std::function<void()> function, std::function<void(const std::string&)> onCrash = {});

}  // namespace client::utils
