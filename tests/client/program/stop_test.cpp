// The built miner's stop: one SIGINT or SIGTERM ends it with status 0 once
// its stop is done, whatever the network does, and a second one ends it at
// once with status 1.
#include <gtest/gtest.h>

#include <fstream>

#include "client/program/pool_run.h"
#include "client/silent_peer.h"
#include "client/temp_dir.h"

namespace {

using test_pool::Pool;
using test_support::SilentPeer;
using test_support::Subprocess;

class StopTest : public TempDirTest {};

// A pool that accepts the dial and never answers the WebSocket handshake,
// and a line list that never answers: the stop abandons what hangs, long
// before the handshake's 45 s or the list's 30 s run out, and logs no
// failure for it.
TEST_F(StopTest, OneSignalEndsTheMinerWithStatus0WhateverHangs) {
  for (const std::string hanging : {"pool handshake", "line list"}) {
    SCOPED_TRACE(hanging);
    SilentPeer peer;
    std::unique_ptr<Subprocess> lines;
    const std::string config = hanging == "pool handshake" ? "pool.yaml" : "list.yaml";
    if (hanging == "pool handshake") {
      lines = test_support::ServeLine(dir_, peer.Url("ws"), "10000", config, "");
    } else {
      std::ofstream(dir_ / config) << "apiKey: 12345678-1234-1234-1234-123456789012\n"
                                      "url: {line: '"
                                   << peer.Url("http") << "/lines'}\n";
    }
    const auto miner = test_support::StartMiner(dir_, config, "1");
    ASSERT_TRUE(peer.AwaitConnection()) << miner->Out();
    miner->Signal(SIGTERM);
    EXPECT_EQ(miner->Wait(std::chrono::seconds(25)), 0) << miner->Out();
    const std::string log = miner->Out();
    EXPECT_EQ(log.find("connect fail"), std::string::npos) << log;
    EXPECT_EQ(log.find("update line fail"), std::string::npos) << log;
  }
}

// The pool never answers the miner's proofs, whose submissions the stop
// gives their grace: a second signal ends the miner at once, with status 1.
TEST_F(StopTest, ASecondSignalEndsTheMinerAtOnceWithStatus1) {
  Pool pool(test_pool::BuiltInKeysPool(test_pool::StandInJob()));
  pool.OnRequest([](const test_pool::SeenRequest&) { return std::nullopt; });
  pool.Listen();
  const auto lines = test_support::ServeLine(dir_, pool.Url(), "10000", "stop.yaml", "");
  const auto miner = test_support::StartMiner(dir_, "stop.yaml", "1");
  ASSERT_TRUE(Pool::WaitUntil([&] { return !pool.Requests().empty(); })) << miner->Out();
  // Two different signals, so that neither is lost in the other.
  miner->Signal(SIGINT);
  miner->Signal(SIGTERM);
  EXPECT_EQ(miner->Wait(), 1);
}

}  // namespace
