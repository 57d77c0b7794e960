/*
 * Runs the pool server facade. A periodic timer calls UpdateLine, which adopts the line manager's
 * current line once proxy information exists and then runs InitServer. InitServer calls Close on
 * any existing WebSocket client and keeps that same object; it creates a client only the first
 * time a "ws" line is current. One mutex guards the callbacks, line, proxy map, client pointer and
 * closed flag. Closing the client, sending and invoking callbacks happen outside the lock, on
 * copies taken under it. Events from the client come back through the basic::Wrapper overrides.
 */
#include "miner/server/server.h"

#include "constDef/build.h"
#include "logging/logging.h"

namespace client::miner::server {
namespace {

// Compares the entry as text, and a missing key reads as an empty string, so an absent key equals
// a present empty value.
bool SameEntry(const utils::Map& a, const utils::Map& b, const std::string& key) {
  const auto text = [&key](const utils::Map& map) {
    const utils::Value* value = map.Find(key);
    return value ? utils::ToString(*value) : std::string();
  };
  return text(a) == text(b);
}

}  // namespace

std::shared_ptr<Server> Server::NewServer(ServerOptions options) {
  std::shared_ptr<Server> server(new Server(std::move(options)));
  // The timer gets only a weak pointer, so it does not own the facade. The signal is stored under
  // the lock because Close reads it from another thread.
  auto signal =
      utils::StartTimeFor(std::weak_ptr(server), &Server::UpdateLine, server->options_.linePeriod.count());
  std::lock_guard hold(server->mu_);
  server->exitSignal_ = signal;
  return server;
}

// Initialising from options_.lineManager depends on options_ being declared before lineManager_,
// which it is.
Server::Server(ServerOptions options) : options_(std::move(options)), lineManager_(options_.lineManager) {
  if (!lineManager_) {
    lineManager_ = line::NewManager(options_.config, options_.lineUrl, options_.linePath, options_.poolProtocol);
  }
  // The relay address is read from config once, here; the client created later gets this copy.
  if (options_.config) options_.connection.relayUrl = options_.config->Load()->Url.proxy;
}

// The connection stops before the facade that it calls goes.
Server::~Server() { Close(); }

void Server::SetNewMiningInfoFn(Callback<basic::Job> fn) {
  std::lock_guard hold(mu_);
  miningInfoFn_ = std::move(fn);
}

void Server::SetLoginSuccessFn(Callback<basic::Login> fn) {
  std::lock_guard hold(mu_);
  loginSuccessFn_ = std::move(fn);
}

void Server::SetBinaryMessageFn(Callback<basic::Binary> fn) {
  std::lock_guard hold(mu_);
  binaryMessageFn_ = std::move(fn);
}

void Server::SetProxyInfo(utils::Map info) {
  {
    std::lock_guard hold(mu_);
    // Only these two entries decide whether the map is new. A second call that differs in any
    // other key returns here and keeps the stored map with its login entries.
    if (!proxyInfo_.IsAbsent() && SameEntry(proxyInfo_, info, "Gantryname") &&
        SameEntry(proxyInfo_, info, "X-Account")) {
      return;
    }
    // These are added after the comparison, so they never affect whether a later map counts as
    // new.
    info.Set("binary", 1);
    info.Set("encrypt", 1);
    info.Set("version", std::string(constDef::kVersion));
    info.Set("build-version", std::string(constDef::kBuildNumber));
    proxyInfo_ = std::move(info);
  }
  // Called without the lock because InitServer takes the lock itself and closes the old client
  // outside it.
  InitServer();
}

void Server::SetLineUrl(std::string url) { lineManager_->SetUrl(std::move(url)); }

std::int64_t Server::GetStatusInterval() const {
  std::lock_guard hold(mu_);
  return line_ ? line_->GetStatusInterval() : kDefaultStatusInterval;
}

std::shared_ptr<websocket::Server> Server::Connection() const {
  std::lock_guard hold(mu_);
  return server_;
}

// The client pointer is copied under the lock and the send runs outside it, so a slow send does
// not hold the facade's mutex.
void Server::Status(const utils::Map& first, const utils::Map& second) {
  if (auto server = Connection()) server->Send("status", first, second);
}

void Server::Submit(const utils::Map& first, const utils::Map& second) {
  if (auto server = Connection()) server->Send("submitNonce", first, second);
}

void Server::SubmitProof(std::vector<std::uint8_t> message) { SendBinary(std::move(message)); }

void Server::SendBinary(std::vector<std::uint8_t> message) {
  if (auto server = Connection()) server->SendBinary(std::move(message));
}

std::expected<entity::BinaryMessage, std::string> Server::Request(std::span<const std::uint8_t> message,
                                                                  std::int32_t coin,
                                                                  const std::function<void()>& waiting) {
  auto server = Connection();
  if (!server) return std::unexpected("server is null");
  return server->Request(message, coin, waiting);
}

void Server::Close() {
  std::optional<utils::StopSignal> signal;
  {
    std::lock_guard hold(mu_);
    // Swapping the signal out lets a second Close find none and stop nothing twice. closed_ makes
    // every later InitServer return early.
    signal.swap(exitSignal_);
    closed_ = true;
  }
  if (signal) signal->Close();
  lineManager_->Stop();
  // The client is shut down but server_ stays set, so Connection still returns it after Close.
  if (auto server = Connection()) server->Shutdown();
}

void Server::UpdateLine() {
  {
    std::lock_guard hold(mu_);
    const auto current = lineManager_->CurLine();
    // The line is compared by pointer, so only a different line object counts as a change. Without
    // proxy information the line is not adopted, and a tick after SetProxyInfo picks it up.
    if (current == line_ || proxyInfo_.IsAbsent()) return;
    line_ = current;
  }
  InitServer();
}

void Server::InitServer() {
  std::shared_ptr<websocket::Server> server;
  {
    std::lock_guard hold(mu_);
    if (closed_) return;
    server = server_;
  }
  if (server) server->Close();
  std::lock_guard hold(mu_);
  // closed_ is checked again because Close may have run while the old client was being closed
  // without the lock.
  if (closed_ || !line_) return;
  logging::CPrint(logging::kInfo, "init server", {{"type", line_->GetType()}, {"url", line_->GetName()}});
  // Other line types get no client, although any existing one was already closed above.
  if (line_->GetType() == "ws" && !server_) {
    server_ = websocket::Server::NewServer(*this, options_.chainName, options_.poolProtocol, options_.connection);
  }
}

// The callback runs outside the lock, so it may call back into the facade, for example a setter,
// without deadlocking.
template <class Event>
void Server::Deliver(const Callback<Event>& fn, Event event) const {
  Callback<Event> copy;
  {
    std::lock_guard hold(mu_);
    copy = fn;
  }
  if (copy) copy(std::move(event));
}

void Server::BinaryMessage(basic::Binary message) { Deliver(binaryMessageFn_, std::move(message)); }

utils::Map Server::GetProxyInfo() {
  std::lock_guard hold(mu_);
  return proxyInfo_;
}

std::shared_ptr<const line::Line> Server::Line() {
  std::lock_guard hold(mu_);
  return line_;
}

void Server::LoginSuccess(basic::Login login) { Deliver(loginSuccessFn_, std::move(login)); }

void Server::MiningInfo(basic::Job job) { Deliver(miningInfoFn_, std::move(job)); }

// Counts consecutive failures only. For example, fail then fail switches the line, while fail,
// success, fail does not, because a success resets the count.
void Server::NetWorkInfo(bool connected) {
  std::lock_guard hold(mu_);
  if (connected) {
    networkError_ = 0;
    return;
  }
  if (++networkError_ < 2) return;
  networkError_ = 0;
  lineManager_->Switch();
}

}  // namespace client::miner::server
