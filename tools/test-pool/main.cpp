// test-pool [--silent] [--drop-every SECONDS] [--failure-flood[=BYTES]]
// [--job-too-large[=BYTES]] [--malformed-jobs] [PORT]: a pool on 127.0.0.1
// for demos, speaking plain WebSocket with the frame keys of the built-in
// operator profile. It sends a job for the stand-in kernel after each login,
// judges every proof as a pool does (a repeated job id and nonce, or a proof
// for another job, is refused), answers it and sends the verdict "result",
// and logs what it receives until SIGINT or SIGTERM. The switches make it
// hostile: --silent completes each handshake and then reads and sends
// nothing, --drop-every closes every open connection every SECONDS seconds,
// --failure-flood sends every connection 200 failure results a second, each
// with a text of BYTES bytes (64 KiB by default), and after the job it sends
// a job whose block header is an atom of BYTES bytes (8 MiB by default, more
// than a miner's stack holds with NOCK_MEM_RATIO=1), or malformed jobs.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run.h"
#include "pool.h"

namespace {

constexpr long kTooLargeHeaderBytes = long{8} << 20;
constexpr long kFailureBytes = long{64} << 10;
constexpr auto kFailureEvery = std::chrono::milliseconds(5);

struct Arguments {
  long port = 0;
  bool silent = false;
  long dropEverySeconds = 0;
  long failureBytes = 0;  // zero: no failure flood
  std::vector<test_pool::Bytes> afterJob;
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
    } else if (argument == "--failure-flood" || argument.starts_with("--failure-flood=")) {
      const auto bytes = argument == "--failure-flood" ? std::optional(kFailureBytes)
                                                       : Number(argv[i] + argument.find('=') + 1, 1, long{1} << 30);
      if (!bytes) return std::nullopt;
      arguments.failureBytes = *bytes;
    } else if (argument == "--malformed-jobs") {
      for (auto& job : test_pool::MalformedJobs()) arguments.afterJob.push_back(std::move(job));
    } else if (argument == "--job-too-large" || argument.starts_with("--job-too-large=")) {
      const auto bytes = argument == "--job-too-large" ? std::optional(kTooLargeHeaderBytes)
                                                       : Number(argv[i] + argument.find('=') + 1, 1, long{1} << 30);
      if (!bytes) return std::nullopt;
      arguments.afterJob.push_back(test_pool::TooLargeJob(2, static_cast<std::size_t>(*bytes)));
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
  auto arguments = Parse(argc, argv);
  if (!arguments) {
    std::fprintf(stderr,
                 "usage: test-pool [--silent] [--drop-every SECONDS] [--failure-flood[=BYTES]] "
                 "[--job-too-large[=BYTES]] [--malformed-jobs] [PORT]\n");
    return 2;
  }
  const sigset_t signals = client::platform::BlockStopSignals();

  auto options = test_pool::BuiltInKeysPool(test_pool::StandInJob());
  options.afterJob = std::move(arguments->afterJob);
  options.silent = arguments->silent;
  options.dropEvery = std::chrono::seconds(arguments->dropEverySeconds);
  if (arguments->failureBytes > 0) {
    options.failureEvery = kFailureEvery;
    options.failureBytes = static_cast<std::size_t>(arguments->failureBytes);
  }
  test_pool::Pool pool(std::move(options));
  pool.OnVerdict([](const test_pool::SeenRequest& seen, const test_pool::Verdict& verdict) {
    if (verdict.accepted) {
      std::printf("test pool: submission %u accepted\n", seen.id);
    } else {
      std::printf("test pool: submission %u refused: %s\n", seen.id, verdict.refusal.c_str());
    }
    std::fflush(stdout);
  });
  pool.Listen(static_cast<std::uint16_t>(arguments->port));
  std::printf("test pool listening on %s\n", pool.Url().c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&signals, &signal);
  // The figures follow the last proof line and count what those lines say.
  pool.Stop();
  const test_pool::ProofCounts proofs = pool.Proofs();
  std::printf("%zu connections, %zu texts, %zu binary messages, %zu requests, %zu proofs accepted, %zu refused "
              "(%zu duplicate, %zu stale)\n",
              pool.Accepted(), pool.Texts().size(), pool.Binaries().size(), pool.Requests().size(), proofs.accepted,
              proofs.Refused(), proofs.duplicates, proofs.stale);
  return 0;
}
