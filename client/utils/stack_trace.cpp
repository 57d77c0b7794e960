#include "utils/stack_trace.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <unwind.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace client::utils {
namespace {

// The deepest stack walked; a trace is cut to a few KiB anyway.
constexpr std::size_t kMaxFrames = 128;
// Addresses whose frames are kept; more than this starts the map afresh.
constexpr std::size_t kMaxKnownAddresses = 4096;

// One lookup state for the process, used under one lock. The library's own
// threaded mode lets threads that meet an unread piece of debug information
// each read it and leak all copies but one, and leaks memory whenever two
// threads allocate at once: many threads logging errors together grew the
// process by gigabytes. Frames already found are kept by address, so a
// call site seen before costs a stack walk and a lookup in the map.
struct Symbolizer {
  std::mutex mu;
  backtrace_state* state = backtrace_create_state(nullptr, 0, nullptr, nullptr);  // nullptr: no lookups
  std::unordered_map<std::uintptr_t, std::vector<Frame>> known;
};

Symbolizer& TheSymbolizer() {
  static Symbolizer* symbolizer = new Symbolizer;  // never destroyed: threads may log during exit
  return *symbolizer;
}

backtrace_state* State() { return TheSymbolizer().state; }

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

struct Walk {
  std::size_t skip;
  std::vector<std::uintptr_t> addresses;
};

_Unwind_Reason_Code OnUnwind(_Unwind_Context* context, void* data) {
  auto& walk = *static_cast<Walk*>(data);
  int beforeInstruction = 0;
  std::uintptr_t pc = _Unwind_GetIPInfo(context, &beforeInstruction);
  if (pc == 0) return _URC_END_OF_STACK;
  if (walk.skip > 0) {
    --walk.skip;
    return _URC_NO_REASON;
  }
  // A return address is the instruction after the call; one byte back lies
  // within the call, whose line is the one wanted.
  if (!beforeInstruction) --pc;
  walk.addresses.push_back(pc);
  return walk.addresses.size() == kMaxFrames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// The frames at each address, innermost first (an address inside inlined
// calls gives several).
std::vector<Frame> Symbolize(const std::vector<std::uintptr_t>& addresses) {
  Symbolizer& symbolizer = TheSymbolizer();
  std::vector<Frame> frames;
  std::lock_guard lock(symbolizer.mu);
  if (!symbolizer.state) return frames;
  for (const std::uintptr_t pc : addresses) {
    auto known = symbolizer.known.find(pc);
    if (known == symbolizer.known.end()) {
      if (symbolizer.known.size() == kMaxKnownAddresses) symbolizer.known.clear();
      known = symbolizer.known.try_emplace(pc).first;
      backtrace_pcinfo(symbolizer.state, pc, OnFrame, OnError, &known->second);
    }
    frames.insert(frames.end(), known->second.begin(), known->second.end());
  }
  return frames;
}

}  // namespace

[[gnu::noinline]] std::vector<Frame> CallStack() {
  Walk walk{.skip = 1, .addresses = {}};  // CallStack itself
  _Unwind_Backtrace(OnUnwind, &walk);
  return Symbolize(walk.addresses);
}

void ReadDebugInformation() { (void)CallStack(); }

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
