#pragma once
// The profiling server of the `profile` flag: run-time views of this process
// on an address of their own. It shows threads and memory only, never the
// command line, the environment or the configuration (they carry the API key).

#include <memory>
#include <string>
#include <thread>

namespace client::program {

struct ProfileServerState;

class ProfileServer {
 public:
  // Serves, on a thread of its own:
  //   /debug/threads  one line per thread: id, name, state, processor time (ticks)
  //   /debug/memory   the process's memory counters (Vm* and Rss* of its status)
  // `address` is host:port or :port (every interface). Null when it cannot
  // listen, which is not reported.
  static std::unique_ptr<ProfileServer> Start(const std::string& address);
  ProfileServer(const ProfileServer&) = delete;
  ProfileServer& operator=(const ProfileServer&) = delete;
  // Stops serving and waits for the thread and the requests it serves.
  ~ProfileServer();

 private:
  explicit ProfileServer(std::unique_ptr<ProfileServerState> state);
  std::unique_ptr<ProfileServerState> state_;
  std::thread thread_;
};

// The texts those endpoints serve.
std::string ThreadsReport();
std::string MemoryReport();

}  // namespace client::program
