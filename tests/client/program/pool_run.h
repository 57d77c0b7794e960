#pragma once
// The built miner with the stand-in kernel against the loopback test pool,
// following the line list of the line-list tool: the line list and
// configuration, and the proofs the pool received.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/program/subprocess.h"
#include "entity/binary_message.h"
#include "message/nock/message.pb.h"
#include "pool.h"

namespace test_support {

// Starts the line-list tool with one line to `poolUrl` (a status report
// every `statusMs`), after its `flags`, and writes `config`, a configuration
// file for the miner that follows it, with `settings` (YAML lines) added.
inline std::unique_ptr<Subprocess> ServeLine(const std::filesystem::path& dir, const std::string& poolUrl,
                                             const std::string& statusMs, const std::string& config,
                                             const std::string& settings, std::vector<std::string> flags = {}) {
  flags.insert(flags.end(), {poolUrl, "0", statusMs});
  auto lines = std::make_unique<Subprocess>(kLineListProgram, flags, dir, LoopbackOnly(), dir / (config + "-lines"));
  if (!lines->WaitForOutput("\n")) return lines;
  const std::string out = lines->Out();
  const std::string listUrl = out.substr(out.find("http://"), out.find('\n') - out.find("http://"));
  std::ofstream(dir / config) << "apiKey: 12345678-1234-1234-1234-123456789012\n"
                                 "url: {line: '"
                              << listUrl << "lines'}\n"
                              << settings;
  return lines;
}

// Starts the built miner in `dir` with the configuration file `config` and
// `threads` mining threads; its engine miners get `memRatio` percent of the
// default stack, by default 1%, enough for the stand-in kernel.
inline std::unique_ptr<Subprocess> StartMiner(const std::filesystem::path& dir, const std::string& config,
                                              const std::string& threads, const std::string& memRatio = "1") {
  auto environment = LoopbackOnly();
  environment.emplace("NOCK_MEM_RATIO", memRatio);
  return std::make_unique<Subprocess>(kMinerProgram, std::vector<std::string>{"-config=" + config, "-threads", threads},
                                      dir, environment, dir / "miner");
}

// The proofs the pool received, in order.
inline std::vector<nock::Submit::Request> Proofs(const test_pool::Pool& pool) {
  std::vector<nock::Submit::Request> found;
  for (const auto& request : pool.Requests()) {
    auto message = client::entity::BinaryMessage::Reader(request.message);
    nock::Submit::Request proof;
    if (message.ReadUInt() == service::Proof && message.ReadProtoMessage(proof)) found.push_back(proof);
  }
  return found;
}

}  // namespace test_support
