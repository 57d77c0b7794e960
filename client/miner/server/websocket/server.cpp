#include "miner/server/websocket/server.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "constDef/build.h"
#include "logging/limited.h"
#include "logging/logging.h"
#include "miner/server/websocket/connection.h"
#include "miner/util/bitcode.h"
#include "summary/summary.h"
#include "utils/http_encoding.h"
#include "utils/overloaded.h"

namespace client::miner::server::websocket {
namespace {

std::span<const std::uint8_t> KeyBytes(const std::string& key) {
  return {reinterpret_cast<const std::uint8_t*>(key.data()), key.size()};
}

// A connection from which nothing has arrived for this many keep-alive
// periods is taken for dead.
constexpr int kSilentKeepLivePeriods = 3;

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && std::string_view(value) == "1";
}

// The scheme rule of a "wss" line: its address is dialled as "wss://".
std::string WithSecureScheme(std::string url) {
  if (url.find("wss://") != std::string::npos) return url;
  for (std::size_t at = url.find("ws://"); at != std::string::npos; at = url.find("ws://", at + 6)) {
    url.replace(at, 5, "wss://");
  }
  return url;
}

}  // namespace

std::string UserAgent(std::string_view chainName, std::string_view poolProtocol) {
  return "Quarn-Miner-" + std::string(chainName) + std::string(constDef::kVersion) + " (Build " +
         std::string(constDef::kBuildTime) + ")" + std::string(poolProtocol) + "Chain-" + std::string(chainName);
}

std::shared_ptr<Server> Server::NewServer(basic::Wrapper& wrapper, std::string chainName, std::string poolProtocol,
                                          Settings settings) {
  std::shared_ptr<Server> server(
      new Server(wrapper, std::move(chainName), std::move(poolProtocol), std::move(settings)));
  server->Start();
  return server;
}

Server::Server(basic::Wrapper& wrapper, std::string chainName, std::string poolProtocol, Settings settings)
    : wrapper_(wrapper),
      chainName_(std::move(chainName)),
      poolProtocol_(std::move(poolProtocol)),
      settings_(std::move(settings)) {
  const FrameKeys keys = DeriveFrameKeys(settings_.profile);
  bitKey_ = keys.send;
  decryptBitKey_ = keys.receive;
}

void Server::Start() {
  dialer_ = std::make_unique<Dialer>(settings_.handshakeBudget, settings_.readLimit, settings_.writeLimit);
  // A profile without an identity has nothing to load, and nothing failed.
  if (HasIdentity(settings_.profile)) {
    if (auto loaded = dialer_->LoadIdentity(settings_.profile); !loaded) {
      logging::CPrint(logging::kError, "load ssl key fail", {{"err", loaded.error()}});
    }
  }
  sendQueue_ = std::make_unique<utils::Queue<Outgoing>>(settings_.queueCapacity,
                                                        [this](Outgoing entry) { DoSend(std::move(entry)); });
  checkTimer_ = utils::StartTimeFor(weak_from_this(), &Server::Check, settings_.checkPeriod.count());
  keepLiveTimer_ = utils::StartTimeFor(weak_from_this(), &Server::KeepLive, settings_.keepLivePeriod.count());
}

Server::~Server() { Stop(); }

// The connection is closed before the timers and the queue are waited for:
// a keep-alive blocked on a full queue, behind a write the pool does not
// read, goes on once the write fails.
void Server::Stop() {
  {
    std::unique_lock hold(lock_);
    if (phase_ == Phase::kStopped) return;
    phase_ = Phase::kStopped;
  }
  dialer_->Abandon();
  Close();
  checkTimer_->Close();
  keepLiveTimer_->Close();
  sendQueue_->Destroy();
  loggedIn_.reset();
  held_.clear();
  heldCount_ = 0;
  std::lock_guard hold(readerMu_);
  if (reader_.joinable()) reader_.join();
}

void Server::Shutdown() {
  bool graced = false;  // with a connection to be answered on
  {
    std::unique_lock hold(lock_);
    if (phase_ == Phase::kOpen) {
      phase_ = Phase::kClosing;
      graced = conn_ != nullptr;
    }
  }
  dialer_->Abandon();
  if (graced) wait_.AwaitIdle(settings_.shutdownGrace);
  wait_.Close(Reply{.Success = false, .Message = std::string(kDroppedAtShutdown), .Data = std::nullopt});
  Stop();
}

Server::Phase Server::CurrentPhase() const {
  std::shared_lock hold(lock_);
  return phase_;
}

summary::Summary& Server::Counters() const { return settings_.summary ? *settings_.summary : summary::Global(); }

std::string Server::DialUrl(const line::Line& line) const {
  const std::string url = line.GetWsUrl();
  return line.GetWsType() == "wss" ? WithSecureScheme(url) : url;
}

void Server::Connect() {
  const auto line = wrapper_.Line();
  if (!line) return;
  const std::string url = DialUrl(*line);
  const std::string type = line->GetWsType();
  {
    std::unique_lock hold(lock_);
    connUrl_ = url;
    lineName_ = line->GetName();
  }
  const utils::Map proxyInfo = wrapper_.GetProxyInfo();
  Headers headers;
  for (const auto& [key, value] : proxyInfo.entries())
    headers.emplace_back(utils::CanonicalHeaderKey(key), utils::ToString(value));
  headers.emplace_back("User-Agent", UserAgent(chainName_, poolProtocol_));
  if (IsSet("showLine")) logging::CPrint(logging::kInfo, "Connect", {{"url", url}, {"type", type}});

  auto conn = dialer_->Dial(url, headers, type == "wss");
  if (!conn) {
    if (CurrentPhase() != Phase::kOpen) return;  // abandoned by the stop
    if (IsSet("NETWORK_ERROR")) std::_Exit(1);
    wrapper_.NetWorkInfo(false);
    logging::CPrint(logging::kError, "connect fail", {{"url", lineName_}, {"err", conn.error()}});
    return;
  }
  if (!Keep(*conn)) {
    (*conn)->Close();
    return;
  }
  logging::CPrint(logging::kInfo, "connect success", {{"name", lineName_}});
  wrapper_.NetWorkInfo(true);
  auto login = TextFrame("login", proxyInfo, {});
  if (!login) logging::CPrint(logging::kError, "login encode fail", {{"name", lineName_}});
  sendQueue_->Push(Login{.conn = *conn, .frame = std::move(login)});
  std::lock_guard hold(readerMu_);
  if (reader_.joinable()) reader_.join();
  reader_ = std::thread([this, conn = *conn] { ReadLoop(conn); });
}

bool Server::Keep(const std::shared_ptr<Connection>& conn) {
  std::unique_lock hold(lock_);
  if (phase_ != Phase::kOpen) return false;
  conn_ = conn;
  return true;
}

void Server::Check() {
  std::shared_ptr<Connection> conn;
  {
    std::shared_lock hold(lock_);
    if (phase_ != Phase::kOpen) return;
    conn = conn_;
  }
  if (conn) {
    CloseIfSilent(conn);
  } else {
    Connect();
  }
  const auto line = wrapper_.Line();
  if (!line) return;
  std::shared_ptr<Connection> stale;
  {
    std::shared_lock hold(lock_);
    if (DialUrl(*line) != connUrl_ && settings_.relayUrl.empty()) stale = conn_;
  }
  if (stale) stale->Close();
}

// The read loop then fails and clears the connection, as after any network
// error, and the next check dials.
void Server::CloseIfSilent(const std::shared_ptr<Connection>& conn) {
  const auto silence = conn->Silence();
  if (silence < kSilentKeepLivePeriods * settings_.keepLivePeriod) return;
  const auto silentMs = std::chrono::duration_cast<std::chrono::milliseconds>(silence).count();
  logging::CPrint(logging::kError, "no message from pool, close connection",
                  {{"name", lineName_}, {"silent_ms", silentMs}});
  conn->Close();
}

void Server::CloseIfUnanswered(const std::shared_ptr<Connection>& conn) {
  if (!conn || !unanswered_.TimedOut(conn)) return;
  std::string name;
  {
    std::shared_lock hold(lock_);
    if (conn != conn_) return;
    name = lineName_;
  }
  logging::CPrint(logging::kError, "no reply from pool, close connection",
                  {{"name", name}, {"unanswered", kUnansweredInRow}});
  conn->Close();
}

void Server::KeepLive() {
  Send("keeplive", {}, {});
  sendQueue_->Push(Ping{});
}

void Server::Close() {
  std::shared_ptr<Connection> conn;
  {
    std::shared_lock hold(lock_);
    conn = conn_;
  }
  if (conn) conn->Close();
}

void Server::Drop(const std::shared_ptr<Connection>& conn) {
  conn->Close();
  std::unique_lock hold(lock_);
  if (conn_ == conn) conn_.reset();
}

void Server::ReadLoop(std::shared_ptr<Connection> conn) {
  for (;;) {
    auto message = conn->Read();
    if (!message) {
      if (CurrentPhase() != Phase::kStopped) {
        logging::CPrint(logging::kError, "read message fail", {{"error", message.error()}});
      }
      Drop(conn);
      std::unique_lock hold(lock_);
      connUrl_.clear();
      return;
    }
    if (!Dispatch(std::move(*message), conn)) return;
  }
}

bool Server::Dispatch(std::vector<std::uint8_t> frame, const std::shared_ptr<Connection>& conn) {
  auto incoming = DecodeFrame(std::move(frame), KeyBytes(decryptBitKey_));
  if (!incoming) return true;
  if (incoming->relayed) {
    std::shared_lock hold(lock_);
    logging::CPrintLimited(logging::kInfo, "gantry", {{"url", connUrl_}});
  }
  bool readOn = true;
  std::visit(utils::Overloaded{
                 [](std::monostate) {},
                 [this](basic::Job& job) { wrapper_.MiningInfo(std::move(job)); },
                 [this](basic::Login& login) { wrapper_.LoginSuccess(std::move(login)); },
                 [this](basic::Binary& binary) { wrapper_.BinaryMessage(std::move(binary)); },
                 [this](Answer& answer) { ProcessReply(std::move(answer)); },
                 [](const PoolFailure& failure) {
                   logging::CPrintLimited(logging::kError, failure.message, {}, "pool failure");
                 },
                 [this](const ProofVerdict& verdict) {
                   if (verdict.accepted) {
                     Counters().IncrementAcceped();
                   } else {
                     Counters().IncrementRejected();
                   }
                 },
                 [&](const Redirect& redirect) {
                   logging::CPrint(logging::kInfo, "redirect", {{"url", redirect.url}});
                   Drop(conn);
                   readOn = false;
                 },
             },
             incoming->event);
  return readOn;
}

std::optional<Server::Frame> Server::TextFrame(const std::string& method, const utils::Map& first,
                                              const utils::Map& second) const {
  utils::Entries entries = second.ToMap();
  for (const auto& [key, value] : first.entries()) entries[key] = value;
  const std::string paramsJson = utils::Map(std::move(entries)).ToJson();
  if (paramsJson.empty()) return std::nullopt;
  const std::string text = R"({"method":)" + nlohmann::json(method).dump() + R"(,"params":)" + paramsJson + "}";
  return Frame(text.begin(), text.end());
}

void Server::Send(const std::string& method, const utils::Map& first, const utils::Map& second) {
  auto frame = TextFrame(method, first, second);
  if (frame && sendQueue_) sendQueue_->Push(std::move(*frame));
}

void Server::SendBinary(std::vector<std::uint8_t> message) {
  if (sendQueue_) sendQueue_->Push(std::move(message));
}

// Frames other than requests that find no logged-in connection are dropped:
// a keep-alive or a status report of the past helps no one. A request goes
// behind those held, so that none overtakes an older one.
void Server::DoSend(Outgoing entry) {
  if (CurrentPhase() == Phase::kStopped) return;
  const auto conn = LoggedIn();
  std::visit(utils::Overloaded{
                 [&](Frame& frame) {
                   if (conn) Write(*conn, frame);
                 },
                 [&](Ping) {
                   if (!conn) return;
                   if (const auto sent = conn->Ping(); !sent) SendFailed(sent.error());
                 },
                 [&](Login& login) { SendLogin(std::move(login)); },
                 [&](RequestFrame& request) {
                   Hold(std::move(request));
                   if (conn) SendHeld(conn);
                 },
             },
             entry);
}

// A login for a connection already dropped is dropped with it. A login not
// written whole, or that could not be encoded, leaves the connection without
// one: requests stay held for the next connection.
void Server::SendLogin(Login login) {
  {
    std::shared_lock hold(lock_);
    if (login.conn != conn_) return;
  }
  if (!login.frame || !Write(*login.conn, *login.frame)) return;
  loggedIn_ = login.conn;
  SendHeld(login.conn);
}

// One that cannot be written stays, with those after it, for the next
// connection.
void Server::SendHeld(const std::shared_ptr<Connection>& conn) {
  for (; !held_.empty(); held_.pop_front()) {
    RequestFrame& request = held_.front();
    if (!wait_.Waiting(request.id)) continue;
    if (!Write(*conn, request.frame)) break;
    request.sentOn->Set(conn);
  }
  heldCount_ = held_.size();
}

// Requests whose waiters have given up go now, so that what is held stays
// within what is waited for.
void Server::Hold(RequestFrame request) {
  std::erase_if(held_, [this](const RequestFrame& each) { return !wait_.Waiting(each.id); });
  if (wait_.Waiting(request.id)) held_.push_back(std::move(request));
  heldCount_ = held_.size();
}

std::shared_ptr<Connection> Server::LoggedIn() const {
  std::shared_lock hold(lock_);
  return conn_ && conn_ == loggedIn_ ? conn_ : nullptr;
}

bool Server::Write(Connection& conn, Frame& frame) const {
  util::BitCodeC(frame, KeyBytes(bitKey_));
  const auto sent = conn.Write(frame);
  if (sent) return true;
  SendFailed(sent.error());
  util::BitCodeC(frame, KeyBytes(bitKey_));  // scrambling twice restores the frame
  return false;
}

// A write that the stop's closing failed is no failure.
void Server::SendFailed(const std::string& error) const {
  if (CurrentPhase() == Phase::kStopped) return;
  logging::CPrint(logging::kError, "send message fail", {{"error", error}});
}

}  // namespace client::miner::server::websocket
