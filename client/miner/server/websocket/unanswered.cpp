/*
 * Keeps, each under its own mutex, a weak link to the connection a request went out on, and a
 * count of timeouts in a row. A timeout on another connection restarts the count on that
 * connection, and any reply resets it.
 */
#include "miner/server/websocket/unanswered.h"

namespace client::miner::server::websocket {

void SentOn::Set(const std::shared_ptr<Connection>& conn) {
  std::lock_guard hold(mu_);
  conn_ = conn;
}

std::shared_ptr<Connection> SentOn::Get() const {
  std::lock_guard hold(mu_);
  return conn_.lock();
}

bool UnansweredRequests::TimedOut(const std::shared_ptr<Connection>& conn) {
  std::lock_guard hold(mu_);
  // A counted connection that has gone locks to null, so the count also restarts for whichever
  // connection times out next.
  if (counted_.lock() != conn) {
    counted_ = conn;
    inRow_ = 0;
  }
  if (++inRow_ < kUnansweredInRow) return false;
  inRow_ = 0;
  return true;
}

void UnansweredRequests::Replied() {
  std::lock_guard hold(mu_);
  inRow_ = 0;
}

}  // namespace client::miner::server::websocket
