#pragma once
// What the pool connection's tests share: a test PKI made once, a wrapper
// that records what the connection hands it, fast settings and lines.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "miner/server/basic/basic.h"
#include "miner/server/line/line.h"
#include "miner/server/websocket/pool_profile.h"
#include "miner/server/websocket/server.h"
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
  settings.profile = TestProfile();
  return settings;
}

// A pool whose keys match the test profile's, plain or with the test PKI.
inline test_pool::PoolOptions PoolFor(bool tls, const test_pool::Identity& identity = TestPki().server) {
  const auto keys = client::miner::server::websocket::DeriveFrameKeys(TestProfile());
  test_pool::PoolOptions options;
  options.receiveKey = keys.send;
  options.sendKey = keys.receive;
  if (tls) {
    options.identity = identity;
    options.clientCa = TestPki().ca.cert;
  }
  return options;
}

inline std::shared_ptr<const client::miner::server::line::Line> MakeLine(const std::string& name,
                                                                         const std::string& url,
                                                                         const std::string& wsType = "",
                                                                         const std::string& type = "ws") {
  nlohmann::json info = {{"name", name}, {"type", type}, {"url", url}};
  if (!wsType.empty()) info["wsType"] = wsType;
  return std::make_shared<const client::miner::server::line::Line>(info, client::miner::server::line::LineSettings{});
}

class RecordingWrapper : public client::miner::server::basic::Wrapper {
 public:
  using Message = client::miner::server::basic::Message;

  void SetLine(std::shared_ptr<const client::miner::server::line::Line> line) {
    std::lock_guard hold(mu_);
    line_ = std::move(line);
  }
  void SetProxyInfo(client::utils::Map info) {
    std::lock_guard hold(mu_);
    proxyInfo_ = std::move(info);
  }

  void BinaryMessage(Message message) override { Record(binary_, std::move(message)); }
  client::utils::Map GetProxyInfo() override {
    std::lock_guard hold(mu_);
    return proxyInfo_;
  }
  std::shared_ptr<const client::miner::server::line::Line> Line() override {
    std::lock_guard hold(mu_);
    return line_;
  }
  void LoginSuccess(Message message) override { Record(logins_, std::move(message)); }
  void MiningInfo(Message message) override { Record(jobs_, std::move(message)); }
  void NetWorkInfo(bool connected) override {
    std::lock_guard hold(mu_);
    outcomes_.push_back(connected);
  }

  std::vector<Message> Jobs() { return Copy(jobs_); }
  std::vector<Message> Logins() { return Copy(logins_); }
  std::vector<Message> Binary() { return Copy(binary_); }
  std::vector<bool> Outcomes() {
    std::lock_guard hold(mu_);
    return outcomes_;
  }

 private:
  void Record(std::vector<Message>& into, Message message) {
    std::lock_guard hold(mu_);
    into.push_back(std::move(message));
  }
  std::vector<Message> Copy(const std::vector<Message>& from) {
    std::lock_guard hold(mu_);
    return from;
  }

  std::mutex mu_;
  std::shared_ptr<const client::miner::server::line::Line> line_;
  client::utils::Map proxyInfo_;
  std::vector<Message> jobs_;
  std::vector<Message> logins_;
  std::vector<Message> binary_;
  std::vector<bool> outcomes_;
};

}  // namespace test_support
