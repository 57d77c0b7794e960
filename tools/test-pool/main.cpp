// test-pool [PORT]: a pool on 127.0.0.1 for demos, speaking plain WebSocket
// with the frame keys of the built-in operator profile. It sends a job after
// each login, accepts submissions and answers them with "result", and logs
// what it receives until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "miner/server/websocket/pool_profile.h"
#include "pool.h"

int main(int argc, char** argv) {
  const long port = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (argc > 2 || port < 0 || port > 65535) {
    std::fprintf(stderr, "usage: test-pool [PORT]\n");
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  const auto keys =
      client::miner::server::websocket::DeriveFrameKeys(client::miner::server::websocket::BuiltInPoolProfile());
  test_pool::Pool pool({.identity = std::nullopt,
                        .clientCa = "",
                        .receiveKey = keys.send,
                        .sendKey = keys.receive,
                        .job = test_pool::DemoJob()});
  pool.Listen(static_cast<std::uint16_t>(port));
  std::printf("test pool listening on %s\n", pool.Url().c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&signals, &signal);
  std::printf("%zu connections, %zu texts, %zu binary messages, %zu requests\n", pool.Accepted(), pool.Texts().size(),
              pool.Binaries().size(), pool.Requests().size());
  return 0;
}
