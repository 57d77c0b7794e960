#pragma once
// A pool that takes requests and answers none has stopped reading them, or
// handling them, though it may go on sending. The requests that went out
// whole on one connection and timed out there in a row, with no reply from
// the pool between them, are counted; at the limit the connection is left.

#include <memory>
#include <mutex>

namespace client::miner::server::websocket {

class Connection;

// Requests in a row left unanswered that make a connection be left.
inline constexpr int kUnansweredInRow = 3;

// The connection a request went out on whole: set by the send worker, read
// by the request once its wait has ended.
class SentOn {
 public:
  void Set(const std::shared_ptr<Connection>& conn);
  // None while the request has not gone out whole, or once its connection
  // has gone.
  std::shared_ptr<Connection> Get() const;

 private:
  mutable std::mutex mu_;
  std::weak_ptr<Connection> conn_;
};

class UnansweredRequests {
 public:
  // A request that went out whole on `conn` has timed out. True when it
  // makes kUnansweredInRow in a row on that connection; the count starts
  // again then.
  bool TimedOut(const std::shared_ptr<Connection>& conn);
  // A reply has come: the count starts again.
  void Replied();

 private:
  std::mutex mu_;
  std::weak_ptr<Connection> counted_;  // the connection of the requests counted
  int inRow_ = 0;
};

}  // namespace client::miner::server::websocket
