/*
 * Runs a function on a joining thread and catches every exception that escapes it. It prints the
 * exception text with a stack trace of at most 4 KiB and passes the same report to an optional
 * callback.
 */
#include "utils/safe_go.h"

#include <cstdio>
#include <exception>
#include <thread>

#include "logging/logging.h"
#include "utils/new_thread.h"
#include "utils/stack_trace.h"

namespace client::utils {
namespace {

std::string CrashText(std::exception_ptr crash) {
  try {
    // Rethrown only to read the message; exceptions not derived from std::exception give "unknown
    // exception".
    std::rethrow_exception(crash);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

void ReportCrash(std::exception_ptr crash, const std::function<void(const std::string&)>& onCrash) {
  const std::string trace = PanicTrace(4);
  const std::string report = trace.empty() ? CrashText(crash) : CrashText(crash) + "\n" + trace;
  std::fputs(("panic : " + report).c_str(), stdout);
  // Flushed at once so the report is written out even if the process ends soon after.
  std::fflush(stdout);
  if (onCrash) onCrash(report);
}

}  // namespace

std::jthread SafeGo(std::function<void()> function, std::function<void(const std::string&)> onCrash) {
  auto started = NewThread<std::jthread>([function = std::move(function), onCrash = std::move(onCrash)] {
    try {
      function();
    } catch (...) {
      ReportCrash(std::current_exception(), onCrash);
    }
  });
  if (started) return std::move(*started);
  logging::CPrint(logging::kError, "start thread fail", {{"error", started.error()}});
  return {};
}

}  // namespace client::utils
