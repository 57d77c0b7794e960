#include "utils/stack_trace.h"

#include <backtrace.h>
#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace client::utils {
namespace {

backtrace_state* State() {
  static backtrace_state* state = backtrace_create_state(nullptr, 1, nullptr, nullptr);
  return state;
}

std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

// "void ns::Type::Run(int) const" -> "ns::Type::Run": drops the parameter
// list (the last bracket group at template depth 0) and the return type.
std::string QualifiedName(std::string name) {
  const std::size_t close = name.rfind(')');
  if (close != std::string::npos) {
    int depth = 0;
    for (std::size_t i = close + 1; i-- > 0;) {
      if (name[i] == ')') ++depth;
      if (name[i] == '(' && --depth == 0) {
        if (i > 0) name.resize(i);
        break;
      }
    }
  }
  int depth = 0;
  for (std::size_t i = name.size(); i-- > 0;) {
    if (name[i] == '>' || name[i] == ')') ++depth;
    if (name[i] == '<' || name[i] == '(') --depth;
    if (name[i] == ' ' && depth == 0) return name.substr(i + 1);
  }
  return name;
}

void OnSymbol(void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
  if (symbol) static_cast<Frame*>(data)->function = QualifiedName(Demangle(symbol));
}

void OnError(void*, const char*, int) {}

int OnFrame(void* data, std::uintptr_t pc, const char* file, int line, const char* function) {
  auto& frames = *static_cast<std::vector<Frame>*>(data);
  Frame frame{"?", file ? file : "", line};
  if (function) {
    frame.function = QualifiedName(Demangle(function));
  } else {
    backtrace_syminfo(State(), pc, OnSymbol, OnError, &frame);
  }
  frames.push_back(std::move(frame));
  return 0;
}

}  // namespace

[[gnu::noinline]] std::vector<Frame> CallStack() {
  std::vector<Frame> frames;
  if (State()) backtrace_full(State(), 1, OnFrame, OnError, &frames);
  return frames;
}

std::string PanicTrace(std::size_t kib) {
  std::string trace;
  for (const Frame& frame : CallStack()) {
    trace += frame.function + "\n\t" + (frame.file.empty() ? "?" : frame.file) + ":" + std::to_string(frame.line) + "\n";
  }
  const std::size_t limit = kib * 1024;
  if (trace.size() > limit) {
    trace.resize(limit);
    trace.resize(trace.rfind('\n') == std::string::npos ? 0 : trace.rfind('\n'));
  }
  while (!trace.empty() && trace.back() == '\n') trace.pop_back();
  return trace;
}

}  // namespace client::utils
