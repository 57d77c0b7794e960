// test-pool [--silent] [--drop-every SECONDS] [PORT]: a pool on 127.0.0.1 for
// demos, speaking plain WebSocket with the frame keys of the built-in operator
// profile. It sends a job for the stand-in kernel after each login, accepts
// every submission, answers it and sends the verdict "result", and logs what it
// receives until SIGINT or SIGTERM. For hostile runs, --silent completes each
// handshake and then reads and sends nothing, and --drop-every closes every
// open connection every SECONDS seconds.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "miner/server/websocket/pool_profile.h"
#include "platform/run.h"
#include "pool.h"

namespace {

struct Arguments {
  long port = 0;
  bool silent = false;
  long dropEverySeconds = 0;
};

// A decimal number in [low, high], or none.
std::optional<long> Number(const char* text, long low, long high) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) return std::nullopt;
  return value;
}

std::optional<Arguments> Parse(int argc, char** argv) {
  Arguments arguments;
  bool portSeen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--silent") {
      arguments.silent = true;
    } else if (argument == "--drop-every" && i + 1 < argc) {
      const auto seconds = Number(argv[++i], 1, 86400);
      if (!seconds) return std::nullopt;
      arguments.dropEverySeconds = *seconds;
    } else if (!portSeen) {
      const auto port = Number(argv[i], 0, 65535);
      if (!port) return std::nullopt;
      arguments.port = *port;
      portSeen = true;
    } else {
      return std::nullopt;
    }
  }
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  const auto arguments = Parse(argc, argv);
  if (!arguments) {
    std::fprintf(stderr, "usage: test-pool [--silent] [--drop-every SECONDS] [PORT]\n");
    return 2;
  }
  const sigset_t signals = client::platform::BlockStopSignals();

  const auto keys =
      client::miner::server::websocket::DeriveFrameKeys(client::miner::server::websocket::BuiltInPoolProfile());
  test_pool::Pool pool({.identity = std::nullopt,
                        .clientCa = "",
                        .receiveKey = keys.send,
                        .sendKey = keys.receive,
                        .job = test_pool::StandInJob(),
                        .silent = arguments->silent,
                        .dropEvery = std::chrono::seconds(arguments->dropEverySeconds)});
  pool.OnRequest([&pool](const test_pool::SeenRequest& seen) {
    std::printf("test pool: submission %u accepted\n", seen.id);
    std::fflush(stdout);
    pool.SendText(test_pool::ProofAccepted());
    return test_pool::ReplyFrame(seen.id, true, {});
  });
  pool.Listen(static_cast<std::uint16_t>(arguments->port));
  std::printf("test pool listening on %s\n", pool.Url().c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&signals, &signal);
  std::printf("%zu connections, %zu texts, %zu binary messages, %zu requests\n", pool.Accepted(), pool.Texts().size(),
              pool.Binaries().size(), pool.Requests().size());
  return 0;
}
