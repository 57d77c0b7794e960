#pragma once
// Runs one asynchronous network operation on the network thread and blocks
// the calling thread until it completes. The network thread must be running.

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/error.hpp>
#include <future>

namespace client::miner::server::websocket {

// `start` gets a completion handler taking the error code (and whatever
// else the operation passes, ignored) and starts the operation with it.
template <class Start>
boost::beast::error_code Await(boost::asio::io_context& io, Start&& start) {
  std::promise<boost::beast::error_code> done;
  auto result = done.get_future();
  boost::asio::post(io, [&] { start([&done](boost::beast::error_code ec, auto&&...) { done.set_value(ec); }); });
  return result.get();
}

}  // namespace client::miner::server::websocket
