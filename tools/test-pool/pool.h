#pragma once
// A pool on loopback that speaks the client's protocol: WebSocket, over TLS
// with a client certificate when given an identity, frames scrambled with the
// pool's keys (the client's swapped). It records every handshake and every
// message, sends a job after each "login", answers "submitNonce" with a
// "result" and answers binary requests: a proof as a pool judges it (with
// the verdict "result" and a reply that succeeds or fails with the refusal),
// any other request with success. For hostile tests it can go silent after
// each handshake, drop its connections on a period, send long failure texts
// on a period or send hostile jobs. It runs on a thread of its own; the tests
// start it in-process and the test-pool program wraps it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jobs.h"
#include "judge.h"
#include "miner/server/websocket/pool_profile.h"
#include "pki.h"

namespace test_pool {

using Bytes = std::vector<std::uint8_t>;
using Fields = std::vector<std::pair<std::string, std::string>>;

struct PoolOptions {
  // The pool's certificate; none: plain WebSocket.
  std::optional<Identity> identity{};
  // When set, clients must present a certificate issued by this authority.
  std::string clientCa{};
  // Unscrambles what the client sends (the client's send key) and scrambles
  // what the pool sends (the client's receive key).
  std::string receiveKey;
  std::string sendKey;
  // The pool's first current job, which each "login" gets until SendJob
  // replaces it; none: no job.
  std::optional<Bytes> job{};
  // Frames sent as they are after the job of each login, to the session that
  // logged in: hostile jobs (TooLargeJob, MalformedJobs) that a client must
  // drop.
  std::vector<Bytes> afterJob{};
  // Each session completes its handshake and then neither reads nor sends
  // anything, not even the answer to a ping; it stays open until the pool
  // drops it or stops.
  bool silent = false;
  // Every open session is closed from the pool's side this often; zero:
  // never.
  std::chrono::milliseconds dropEvery{0};
  // Every open session gets a failure result ("result" with "success"
  // "fail") this often, its text `failureBytes` bytes long; zero: never.
  std::chrono::milliseconds failureEvery{0};
  std::size_t failureBytes = 0;
};

// Options of a plain pool for a client with `profile`: the profile's frame
// keys, swapped, and `job` sent after each login.
PoolOptions ProfileKeysPool(const client::miner::server::websocket::PoolProfile& profile,
                            std::optional<Bytes> job = std::nullopt);
// The same for the built-in profile, whose keys the built miner has.
PoolOptions BuiltInKeysPool(std::optional<Bytes> job = std::nullopt);

// A request the client sent: the coin code, the request id and the enclosed
// message from its type field on.
struct SeenRequest {
  std::uint32_t coin = 0;
  std::uint32_t id = 0;
  Bytes message;
};

// The answer to a request, as the reply frame's bytes; none: no answer.
using RequestHandler = std::function<std::optional<Bytes>(const SeenRequest&)>;

// A reply frame: success with the data, or failure with the text.
Bytes ReplyFrame(std::uint32_t id, bool success, const Bytes& payload);

class Pool {
 public:
  explicit Pool(PoolOptions options);
  // Stops the pool.
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Listens on 127.0.0.1 (port 0: any free port) and gives the port.
  std::uint16_t Listen(std::uint16_t port = 0);
  // "ws://127.0.0.1:<port>" or "wss://...".
  std::string Url() const;

  // Answers requests with `handler` instead of judging them.
  void OnRequest(RequestHandler handler);
  // Called with each proof the pool judges and its verdict.
  void OnVerdict(std::function<void(const SeenRequest&, const Verdict&)> report);

  // Sends to every open session, scrambled with the pool's send key or not.
  void Send(Bytes frame, bool scramble = true);
  void SendText(const std::string& text, bool scramble = true);
  // Sends a binary job to every open session; it becomes the current job,
  // which later logins get.
  void SendJob(Bytes job);
  // Closes every open session from the pool's side.
  void CloseSessions();
  // Closes every session and stops the thread, once every message already
  // read is handled: what the pool saw and judged is final from then on.
  void Stop();

  // What the pool saw, in order.
  std::vector<Fields> Handshakes() const;
  std::vector<std::string> Texts() const;  // unscrambled JSON texts
  std::vector<Bytes> Binaries() const;     // unscrambled binary messages
  std::vector<Bytes> RawFrames() const;    // every frame as received
  std::vector<SeenRequest> Requests() const;
  std::size_t Accepted() const;  // sessions opened
  ProofCounts Proofs() const;    // the proofs judged

  // Polls `done` until it holds or the time is up; gives its last value.
  static bool WaitUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace test_pool
