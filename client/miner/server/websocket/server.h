#pragma once
// The client's one connection to the pool: a WebSocket to the current line,
// over TLS for "wss://" addresses. A check timer dials whenever there is no
// connection, drops the connection when the current line's address changes
// and drops one from which nothing has arrived for three keep-alive periods;
// a keep-alive timer queues "keeplive" and a WebSocket ping, which a live
// pool answers even when it has nothing to say. Every frame goes out through
// one send queue, whose worker is the only writer of the stream, scrambled
// with the send key; on each connection the login goes first, and the
// connection counts as logged in once its login is written whole. The read
// loop decodes each incoming frame once (incoming.h): jobs, the login's
// confirmation and other binary messages go to the Wrapper, replies to
// binary requests to their waiters; verdicts, failures and redirects the
// connection handles itself.
//
// A pool that goes on sending but stops reading or answering is left as one
// gone silent is, and dialled again: a write not done within the write limit
// ends the connection, and so do three requests in a row that went out whole
// on it and timed out there with no reply between them.
//
// A binary request that finds no logged-in connection, or whose frame could
// not be written whole, is held and goes out after the login of the next
// connection, as long as its waiter waits; held requests go out in the order
// they were made, none before an older one. One written whole is never sent
// again: the pool may have taken it, and would refuse it the second time.
//
// A "wss" line presents the operator's client certificate, trusts only the
// operator's authority and expects the fixed server name (sent as SNI too);
// any other line takes the system's trust roots and the URL's host. Both dial
// through the environment's proxy (HTTP CONNECT) within the handshake budget.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "entity/binary_message.h"
#include "miner/server/basic/basic.h"
#include "miner/server/websocket/incoming.h"
#include "miner/server/websocket/pool_profile.h"
#include "miner/server/websocket/unanswered.h"
#include "pkg/wait/wait.h"
#include "utils/queue.h"
#include "utils/start_time.h"

namespace client::summary {
class Summary;
}

namespace client::miner::server::websocket {

class Connection;
class Dialer;

// What a request still waiting when the connection shuts down gets.
inline constexpr std::string_view kDroppedAtShutdown = "dropped at shutdown";

// Periods, limits and secrets of the connection; the defaults are the
// system's.
struct Settings {
  std::chrono::milliseconds checkPeriod{3000};
  // Also the measure of silence: a connection from which nothing has arrived
  // for three periods is dropped.
  std::chrono::milliseconds keepLivePeriod{20000};
  std::chrono::milliseconds handshakeBudget{45000};
  // A write (a frame or a ping) not done within this closes the connection:
  // the pool has stopped reading.
  std::chrono::milliseconds writeLimit{30000};
  std::chrono::milliseconds requestTimeout{10000};
  // How long requests in flight at shutdown may still be answered on the
  // open connection.
  std::chrono::milliseconds shutdownGrace{3000};
  std::size_t queueCapacity = 1024;
  // A message above this many bytes closes the connection.
  std::size_t readLimit = std::size_t{64} << 20;
  PoolProfile profile = BuiltInPoolProfile();
  // The configuration's relay address (url.proxy): with a relay, a changed
  // line address does not drop the connection.
  std::string relayUrl;
  // The status record whose proof counters "result" messages move; the
  // process's own when null.
  summary::Summary* summary = nullptr;
};

// The handshake's "User-Agent".
std::string UserAgent(std::string_view chainName, std::string_view poolProtocol);

class Server : public basic::Server, public std::enable_shared_from_this<Server> {
 public:
  // Starts the timers and the send queue; the first dial comes one check
  // period later. The wrapper must outlive the server.
  static std::shared_ptr<Server> NewServer(basic::Wrapper& wrapper, std::string chainName, std::string poolProtocol,
                                           Settings settings = {});
  // Stops the server when Stop has not.
  ~Server() override;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Stops the timers, the queue and the connection, and waits until
  // nothing calls the wrapper any more: after it the wrapper may go. A dial
  // in progress is abandoned, and a connection closed by the stop is no
  // failure. A second call does nothing. Not to be called from a wrapper
  // callback, which runs on the read loop that Stop joins.
  void Stop();
  // Ends the connection for good: nothing dials from now on (a dial in
  // progress is abandoned), the requests in flight have the shutdown grace
  // to be answered on the open connection (none when there is none), then
  // every request still waiting, and every later one, fails with
  // kDroppedAtShutdown, and the server stops as by Stop.
  void Shutdown();

  void Close() override;
  std::expected<entity::BinaryMessage, std::string> Request(std::span<const std::uint8_t> message,
                                                            std::int32_t coin,
                                                            const std::function<void()>& waiting) override;
  void Send(const std::string& method, const utils::Map& first, const utils::Map& second) override;
  void SendBinary(std::vector<std::uint8_t> message) override;

  // The binary requests held for the next logged-in connection.
  std::size_t HeldRequests() const { return heldCount_; }

 private:
  Server(basic::Wrapper& wrapper, std::string chainName, std::string poolProtocol, Settings settings);
  void Start();

  using Frame = std::vector<std::uint8_t>;
  // A WebSocket ping in the send queue, between frames.
  struct Ping {};
  // The login of a new connection, which goes first on it.
  struct Login {
    std::shared_ptr<Connection> conn;
    std::optional<Frame> frame;  // none when the login could not be encoded
  };
  // A binary request, held while it cannot go out.
  struct RequestFrame {
    std::uint32_t id = 0;
    Frame frame;
    std::shared_ptr<SentOn> sentOn;
  };
  using Outgoing = std::variant<Frame, Ping, Login, RequestFrame>;

  // Open; closing: no connection is taken any more (Shutdown's grace);
  // stopped: nothing is written either.
  enum class Phase { kOpen, kClosing, kStopped };
  Phase CurrentPhase() const;

  // A text message, or none when its params cannot be encoded.
  std::optional<Frame> TextFrame(const std::string& method, const utils::Map& first, const utils::Map& second) const;
  void Connect();
  // Takes the dialled connection unless the server is shutting down.
  bool Keep(const std::shared_ptr<Connection>& conn);
  void Check();
  // Closes the connection when nothing has arrived on it for three
  // keep-alive periods.
  void CloseIfSilent(const std::shared_ptr<Connection>& conn);
  // A request that went out whole on `conn` (none: it did not) has timed
  // out. Closes `conn`, while it is the current connection, when that makes
  // kUnansweredInRow in a row on it.
  void CloseIfUnanswered(const std::shared_ptr<Connection>& conn);
  void KeepLive();
  // The send queue's worker, the only user of loggedIn_ and held_.
  void DoSend(Outgoing entry);
  void SendLogin(Login login);
  // Writes the held requests, oldest first, up to the first that fails.
  void SendHeld(const std::shared_ptr<Connection>& conn);
  void Hold(RequestFrame request);
  // The open connection once its login has gone out; none before.
  std::shared_ptr<Connection> LoggedIn() const;
  // Writes the frame scrambled; after a failed write the frame is as it was.
  bool Write(Connection& conn, Frame& frame) const;
  void SendFailed(const std::string& error) const;
  void ReadLoop(std::shared_ptr<Connection> conn);
  // Decodes one frame and acts on it; false when the loop ends ("redirect").
  bool Dispatch(std::vector<std::uint8_t> frame, const std::shared_ptr<Connection>& conn);
  // Hands a reply to its waiter; a reply that nobody waits for is dropped.
  void ProcessReply(Answer answer);
  void Drop(const std::shared_ptr<Connection>& conn);
  std::string DialUrl(const line::Line& line) const;
  summary::Summary& Counters() const;

  basic::Wrapper& wrapper_;
  const std::string chainName_;
  const std::string poolProtocol_;
  const Settings settings_;
  std::string bitKey_;         // frame key for sending
  std::string decryptBitKey_;  // frame key for receiving
  pkg::wait::Wait<Reply> wait_;
  std::unique_ptr<Dialer> dialer_;

  mutable std::shared_mutex lock_;  // guards conn_, connUrl_, phase_ and lineName_
  std::shared_ptr<Connection> conn_;
  std::string connUrl_;
  Phase phase_ = Phase::kOpen;
  // Written by Connect only, so the check timer's thread, which runs it,
  // reads it without the lock.
  std::string lineName_;
  UnansweredRequests unanswered_;

  std::mutex readerMu_;  // guards reader_
  std::thread reader_;
  std::optional<utils::StopSignal> checkTimer_;
  std::optional<utils::StopSignal> keepLiveTimer_;
  std::unique_ptr<utils::Queue<Outgoing>> sendQueue_;
  std::shared_ptr<Connection> loggedIn_;  // the connection whose login the worker wrote whole
  std::deque<RequestFrame> held_;         // oldest first
  std::atomic<std::size_t> heldCount_{0};  // held_'s size, for any thread to read
};

}  // namespace client::miner::server::websocket
