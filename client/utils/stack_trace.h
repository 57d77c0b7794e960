#pragma once
// Call stacks of the calling thread, with function names and, where the
// binary carries debug information, source locations.

#include <cstddef>
#include <string>
#include <vector>

namespace client::utils {

struct Frame {
  std::string function;  // qualified name without return type and parameters; "?" when unknown
  std::string file;      // source path; empty when unknown
  int line = 0;
};

// The calling thread's frames, innermost first, beginning with the caller of
// CallStack itself; at most 128 return addresses deep. Threads take turns to
// look up addresses not seen before.
std::vector<Frame> CallStack();

// Reads the program's symbols and the index of its debug information now, at
// start-up, rather than at the first call stack.
void ReadDebugInformation();

// The calling thread's frames as text, one "function\n\tfile:line" per frame,
// cut to `kib` KiB (a cut-off last line is dropped) with trailing line ends
// removed.
std::string PanicTrace(std::size_t kib);

}  // namespace client::utils
