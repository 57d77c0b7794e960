#pragma once
// A line-list service on loopback for the line manager's tests: answers every
// POST with the reply set last, and GET "/harvest" with the harvest reply,
// recording each request.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/utils/loopback_http_server.h"
#include "miner/server/line/operator_profile.h"
#include "utils/base64.h"
#include "utils/xxtea.h"

namespace test_support {

struct SeenRequest {
  std::string method;
  std::string path;
  std::string body;
  httplib::Headers headers;

  std::optional<std::string> Header(const std::string& name) const {
    auto it = headers.find(name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
  }
};

// The body that the operator's service sends for a list text.
inline std::string SealLineList(std::string_view text, const client::miner::server::line::OperatorProfile& profile) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return client::utils::Base64Encode(
      client::utils::XxteaEncrypt({bytes, text.size()}, client::utils::XxteaKeyFromText(profile.listKey)));
}

class ListService {
 public:
  ListService() {
    auto& s = server_.server();
    s.Post("/.*", [this](const httplib::Request& req, httplib::Response& res) {
      std::scoped_lock hold(mu_);
      seen_.push_back({req.method, req.path, req.body, req.headers});
      if (session_) res.set_header("session", *session_);
      res.set_content(body_, "text/plain");
    });
    s.Get("/harvest", [this](const httplib::Request& req, httplib::Response& res) {
      std::scoped_lock hold(mu_);
      seen_.push_back({req.method, req.path, req.body, req.headers});
      res.set_content(harvest_, "application/json");
    });
    started_ = server_.Start();
  }

  bool started() const { return started_; }
  // "http://127.0.0.1:<port>", the form of a profile host.
  std::string Base() const { return server_.Url(""); }

  void Reply(std::string body, std::optional<std::string> session) {
    std::scoped_lock hold(mu_);
    body_ = std::move(body);
    session_ = std::move(session);
  }
  void ReplyHarvest(std::string body) {
    std::scoped_lock hold(mu_);
    harvest_ = std::move(body);
  }

  std::vector<SeenRequest> Seen() {
    std::scoped_lock hold(mu_);
    return seen_;
  }
  std::size_t Count() { return Seen().size(); }

 private:
  std::mutex mu_;
  std::string body_;
  std::optional<std::string> session_;
  std::string harvest_;
  std::vector<SeenRequest> seen_;
  bool started_ = false;
  LoopbackHttpServer server_;  // last: stops serving before the state above goes
};

}  // namespace test_support
