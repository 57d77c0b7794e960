#pragma once
// Guarded threads: a crash of the body (an exception that nothing inside it
// handles) ends only that thread, after its trace is printed.

#include <functional>
#include <string>

namespace client::utils {

// Starts a detached thread running `function`. On a crash it prints
// "panic : " followed by the crash text and the stack on standard output and
// hands the same text to `onCrash` when one is given.
void SafeGo(std::function<void()> function, std::function<void(const std::string&)> onCrash = {});

}  // namespace client::utils
