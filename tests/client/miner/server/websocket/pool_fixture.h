#pragma once
// What the pool connection's tests share: a test PKI made once, a wrapper
// that records what the connection hands it, fast settings and lines.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "miner/server/basic/basic.h"
#include "miner/server/line/line.h"
#include "miner/server/websocket/pool_profile.h"
#include "miner/server/websocket/server.h"
#include "client/gate.h"
#include "pki.h"
#include "pool.h"

namespace test_support {

inline constexpr char kServerName[] = "pool.test-operator.invalid";

inline const test_pool::Pki& TestPki() {
  static const test_pool::Pki pki = test_pool::MakePki(kServerName);
  return pki;
}

// The built-in profile's frame keys with the test PKI's client identity.
inline client::miner::server::websocket::PoolProfile TestProfile() {
  auto profile = client::miner::server::websocket::BuiltInPoolProfile();
  profile.caCert = TestPki().ca.cert;
  profile.clientCert = TestPki().client.cert;
  profile.clientKey = TestPki().client.key;
  profile.serverName = kServerName;
  return profile;
}

inline client::miner::server::websocket::Settings FastSettings() {
  client::miner::server::websocket::Settings settings;
  settings.checkPeriod = std::chrono::milliseconds(20);
  settings.keepLivePeriod = std::chrono::milliseconds(60000);
  settings.handshakeBudget = std::chrono::milliseconds(10000);
  settings.requestTimeout = std::chrono::milliseconds(5000);
  settings.shutdownGrace = std::chrono::milliseconds(500);
  settings.profile = TestProfile();
  return settings;
}

// A pool whose keys match the test profile's, plain or with the test PKI,
// sending `job` after each login.
inline test_pool::PoolOptions PoolFor(bool tls, std::optional<test_pool::Bytes> job = std::nullopt,
                                      const test_pool::Identity& identity = TestPki().server) {
  auto options = test_pool::ProfileKeysPool(TestProfile(), std::move(job));
  if (tls) {
    options.identity = identity;
    options.clientCa = TestPki().ca.cert;
  }
  return options;
}

// A frame as it reaches the pool: scrambled with the test profile's send key,
// the MD5 text of its opened source.
inline test_pool::Bytes Scrambled(test_pool::Bytes frame) {
  const std::string sendKey = "8ca9c99a1ead25012c597cba990a6e40";
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] ^= static_cast<std::uint8_t>(sendKey[i % sendKey.size()]);
  return frame;
}

// A request frame: magic, 10000, coin 18, the request id, then `enclosed`,
// the enclosed message with its length.
inline test_pool::Bytes RequestFrame(std::uint32_t id, const test_pool::Bytes& enclosed) {
  test_pool::Bytes frame = {0x10, 0x10, 0x10, 0x10, 0x10, 0x27, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00};
  for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<std::uint8_t>(id >> shift));
  frame.insert(frame.end(), enclosed.begin(), enclosed.end());
  return frame;
}

inline std::shared_ptr<const client::miner::server::line::Line> MakeLine(const std::string& name,
                                                                         const std::string& url,
                                                                         const std::string& wsType = "",
                                                                         const std::string& type = "ws") {
  nlohmann::json info = {{"name", name}, {"type", type}, {"url", url}};
  if (!wsType.empty()) info["wsType"] = wsType;
  return std::make_shared<const client::miner::server::line::Line>(info, client::miner::server::line::LineSettings{});
}

// Records what the connection hands it. Jobs pass `jobGate` once recorded, and
// successful dials `connectGate`: shut, they hold the read loop, or the check
// between a dial and its login.
class RecordingWrapper : public client::miner::server::basic::Wrapper {
 public:
  using Job = client::miner::server::basic::Job;
  using Login = client::miner::server::basic::Login;
  using Binary = client::miner::server::basic::Binary;

  void SetLine(std::shared_ptr<const client::miner::server::line::Line> line) {
    std::lock_guard hold(mu_);
    line_ = std::move(line);
  }
  void SetProxyInfo(client::utils::Map info) {
    std::lock_guard hold(mu_);
    proxyInfo_ = std::move(info);
  }

  void BinaryMessage(Binary message) override { Record(binary_, std::move(message)); }
  client::utils::Map GetProxyInfo() override {
    std::lock_guard hold(mu_);
    return proxyInfo_;
  }
  std::shared_ptr<const client::miner::server::line::Line> Line() override {
    std::lock_guard hold(mu_);
    return line_;
  }
  void LoginSuccess(Login login) override { Record(logins_, std::move(login)); }
  void MiningInfo(Job job) override {
    Record(jobs_, std::move(job));
    jobGate.Pass();
  }
  void NetWorkInfo(bool connected) override {
    Record(outcomes_, connected);
    if (connected) connectGate.Pass();
  }

  std::vector<Job> Jobs() { return Copy(jobs_); }
  std::vector<Login> Logins() { return Copy(logins_); }
  std::vector<Binary> Binaries() { return Copy(binary_); }
  std::vector<bool> Outcomes() { return Copy(outcomes_); }

  Gate jobGate;
  Gate connectGate;

 private:
  template <class Event>
  void Record(std::vector<Event>& into, Event event) {
    std::lock_guard hold(mu_);
    into.push_back(std::move(event));
  }
  template <class Event>
  std::vector<Event> Copy(const std::vector<Event>& from) {
    std::lock_guard hold(mu_);
    return from;
  }

  std::mutex mu_;
  std::shared_ptr<const client::miner::server::line::Line> line_;
  client::utils::Map proxyInfo_;
  std::vector<Job> jobs_;
  std::vector<Login> logins_;
  std::vector<Binary> binary_;
  std::vector<bool> outcomes_;
};

}  // namespace test_support
