#pragma once
// The profiling server of the `profile` flag: run-time views of this process
// on an address of their own. It shows threads and memory only, never the
// command line, the environment or the configuration (they carry the API key).

#include <string>

namespace client::program {

// Serves, on a thread that lives until the process ends:
//   /debug/threads  one line per thread: id, name, state, processor time (ticks)
//   /debug/memory   the process's memory counters (Vm* and Rss* of its status)
// `address` is host:port or :port (every interface). A failure to listen is
// not reported.
void StartProfileServer(const std::string& address);

// The texts those endpoints serve.
std::string ThreadsReport();
std::string MemoryReport();

}  // namespace client::program
