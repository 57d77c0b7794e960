#pragma once
// The process-wide status record and the local "/summary" server that
// answers it as JSON.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace client::summary {

class StatusServer;

class Summary {
 public:
  using Clock = std::function<std::int64_t()>;  // Unix seconds

  // The uptime counts from construction.
  explicit Summary(Clock now = UnixNow);
  Summary(const Summary&) = delete;
  Summary& operator=(const Summary&) = delete;
  // Stops the server, when one was started.
  ~Summary();

  // The pool's verdicts on proofs.
  void IncrementAcceped();
  void IncrementRejected();
  void SetAlgo(std::string algo);
  void SetHashUnits(std::string hashUnits);
  // nullopt shows as null ("speed" before the first status report).
  void SetHashSpeed(std::optional<std::vector<std::string>> hashSpeed);
  void SetTotalSpeed(std::string totalSpeed);
  void SetVersion(std::string version);

  // The answer: compact JSON, keys sorted.
  std::string Json(const std::string& minerName) const;

  // Serves "/summary" (any method) on host:port (an empty host means every
  // interface, IPv6 and IPv4) on a server and a thread of its own (see
  // StatusServer for its bounds); every other path gets 404. Returns the
  // bound port (useful with port 0), or nothing after logging "start summary
  // server fail" when it cannot listen.
  std::optional<int> Start(const std::string& host, int port, std::function<std::string()> minerName);
  // Stops the server, when one was started, and waits for its thread.
  void Stop();

  static std::int64_t UnixNow();

 private:
  const Clock now;
  const std::int64_t startTime;
  std::atomic<std::int64_t> acceped{0};
  std::atomic<std::int64_t> rejected{0};
  mutable std::mutex mu;  // guards the texts below, each replaced whole
  std::string algo;
  std::string hashUnits;
  std::optional<std::vector<std::string>> hashSpeed;
  std::string totalSpeed;
  std::string version;
  std::unique_ptr<StatusServer> server;
};

// The record of this process, made when the program starts.
Summary& Global();

}  // namespace client::summary
