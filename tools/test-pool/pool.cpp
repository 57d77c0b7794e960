/*
 * Runs a WebSocket pool on loopback, optionally over TLS, on one network thread owned by State.
 * Accept starts a StreamSession per connection; after the HTTP upgrade, each session reads
 * messages. OnMessage unscrambles them and routes them to OnText (a login gets the current job and
 * the afterJob frames) or to OnRequest (binary requests go to the handler, Judged by default).
 * Replies and broadcasts are scrambled and queued per session. The mutex mu guards what the
 * accessors copy out, while sessions, timers and stopped belong to the network thread.
 */
#include "pool.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <type_traits>

#include "entity/binary_message.h"
#include "message/nock/message.pb.h"
#include "miner/util/bitcode.h"

namespace test_pool {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;

void Scramble(Bytes& frame, const std::string& key) {
  client::miner::util::BitCodeC(frame, {reinterpret_cast<const std::uint8_t*>(key.data()), key.size()});
}

// Called only after unscrambling: a frame whose first unsigned integer is the binary magic is
// binary, and anything else is treated as text.
bool IsBinary(const Bytes& message) {
  return client::entity::BinaryMessage::Reader(message).ReadUInt() == client::entity::BinaryMessage::kMagic;
}

// The job id of a binary job; none for any other frame.
std::optional<std::uint32_t> JobIdOf(const Bytes& frame) {
  auto reader = client::entity::BinaryMessage::Reader(frame);
  // Frames that are not binary, or not MiningInfo, have no job id, so MakeCurrent leaves the
  // judge's current job as it was.
  if (reader.ReadUInt() != client::entity::BinaryMessage::kMagic || reader.ReadUInt() != service::MiningInfo) {
    return std::nullopt;
  }
  nock::MiningInfo job;
  if (!reader.ReadProtoMessage(job)) return std::nullopt;
  return job.job_id();
}

// The pool's verdict on a proof it accepts.
std::string ProofAccepted() { return R"({"method":"result","type":"proof","status":0})"; }
// The pool's verdict on a proof it refuses.
std::string ProofRefused() { return R"({"method":"result","type":"proof","status":3})"; }

// A failure the pool reports, with a text of `bytes` bytes.
Bytes FailureResult(std::size_t bytes) {
  // e.g. bytes 3 gives {"method":"result","success":"fail","message":"fff"}; the filler is 'f', so
  // no JSON escaping is needed.
  const std::string text = R"({"method":"result","success":"fail","message":")" + std::string(bytes, 'f') + "\"}";
  return Bytes(text.begin(), text.end());
}

// The common face of StreamSession, so State can keep sessions over plain and TLS streams in one
// list.
class Session {
 public:
  virtual ~Session() = default;
  virtual void Deliver(Bytes frame) = 0;
  virtual void Shut() = 0;
};

}  // namespace

Bytes ReplyFrame(std::uint32_t id, bool success, const Bytes& payload) {
  return FrameOf(
      client::entity::NewBinaryMessageWrite(service::Request, id, static_cast<std::uint8_t>(success), payload));
}

PoolOptions ProfileKeysPool(const client::miner::server::websocket::PoolProfile& profile, std::optional<Bytes> job) {
  const auto keys = client::miner::server::websocket::DeriveFrameKeys(profile);
  // The pool receives with the key the client sends with, and sends with the client's receive key,
  // so the two ends' keys cross.
  return {.receiveKey = keys.send, .sendKey = keys.receive, .job = std::move(job)};
}

PoolOptions BuiltInKeysPool(std::optional<Bytes> job) {
  return ProfileKeysPool(client::miner::server::websocket::BuiltInPoolProfile(), std::move(job));
}

struct Pool::State : std::enable_shared_from_this<Pool::State> {
  explicit State(PoolOptions options) : options(std::move(options)) {
    // Making the configured job current registers its job id with the judge before any proof can
    // arrive.
    if (this->options.job) MakeCurrent(*this->options.job);
    if (this->options.failureEvery.count() > 0) failure = Outgoing(FailureResult(this->options.failureBytes), true);
    if (this->options.identity) {
      tls.emplace(ssl::context::tls_server);
      // The tests' pool may present a certificate signed with SHA-1.
      SSL_CTX_set_security_level(tls->native_handle(), 0);
      const auto pem = [](const std::string& text) { return asio::buffer(text.data(), text.size()); };
      tls->use_certificate_chain(pem(this->options.identity->cert));
      tls->use_private_key(pem(this->options.identity->key), ssl::context::pem);
      // With a client CA set, each client must present a certificate that chains to it, or the TLS
      // handshake fails.
      if (!this->options.clientCa.empty()) {
        tls->add_certificate_authority(pem(this->options.clientCa));
        tls->set_verify_mode(ssl::verify_peer | ssl::verify_fail_if_no_peer_cert);
      }
    }
  }

  void Accept();
  void OnHandshake(const http::request<http::string_body>& request) {
    Fields fields;
    for (const auto& field : request) fields.emplace_back(std::string(field.name_string()), std::string(field.value()));
    std::lock_guard hold(mu);
    handshakes.push_back(std::move(fields));
  }
  // The job a login gets from now on, and the one whose proofs are fresh.
  void MakeCurrent(Bytes job) {
    // The judge has its own mutex and is updated before mu is taken; a job frame without a job id
    // still becomes currentJob.
    if (const auto jobId = JobIdOf(job)) judge.SetCurrentJob(*jobId);
    std::lock_guard hold(mu);
    currentJob = std::move(job);
  }
  // What the pool answers to one message on its session, in order.
  std::vector<Bytes> OnMessage(Bytes message);
  std::vector<Bytes> OnText(const std::string& text);
  std::vector<Bytes> OnRequest(const Bytes& message);
  // A proof is answered as the judge finds, and its verdict sent; any other
  // request succeeds.
  std::optional<Bytes> Judged(const SeenRequest& seen);
  Bytes Outgoing(Bytes frame, bool scramble) const {
    if (scramble) Scramble(frame, options.sendKey);
    return frame;
  }
  // Sends to every open session.
  void Broadcast(Bytes frame, bool scramble) {
    // Scrambled once on the calling thread; each session on the network thread receives a copy.
    ForEachSession([frame = Outgoing(std::move(frame), scramble)](Session& session) { session.Deliver(frame); });
  }
  void ForEachSession(std::function<void(Session&)> run) {
    // Posting moves the walk onto the network thread, the only one that touches sessions; self
    // keeps State alive until the walk runs.
    asio::post(io, [self = shared_from_this(), run = std::move(run)] { self->EverySession(run); });
  }
  // Network thread only.
  void EverySession(const std::function<void(Session&)>& run) {
    for (auto& weak : sessions) {
      // A session whose last owner is gone fails to lock and is skipped; expired entries stay in
      // the list.
      if (auto session = weak.lock()) run(*session);
    }
  }
  void ShutEverySession() {
    EverySession([](Session& session) { session.Shut(); });
    // Dropping these references releases the silent sessions, which no pending operation holds.
    silenced.clear();
  }
  // Runs `run` every `period` on `timer` until the pool stops.
  void Every(asio::steady_timer& timer, std::chrono::milliseconds period, void (State::*run)()) {
    timer.expires_after(period);
    timer.async_wait([self = shared_from_this(), &timer, period, run](beast::error_code ec) {
      // A cancelled wait, or one that finished just before Stop, ends the chain here.
      if (ec || self->stopped) return;
      ((*self).*run)();
      self->Every(timer, period, run);
    });
  }
  void DeliverFailure() {
    // Captures this rather than a shared pointer: it runs synchronously, from a timer callback
    // that already holds self.
    EverySession([this](Session& session) { session.Deliver(failure); });
  }

  PoolOptions options;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  tcp::acceptor acceptor{io};
  std::optional<ssl::context> tls;
  std::uint16_t port = 0;
  std::vector<std::weak_ptr<Session>> sessions;  // network thread only
  // Silent sessions have no operation pending that would hold them; these
  // references do. Network thread only.
  std::vector<std::shared_ptr<Session>> silenced;
  asio::steady_timer dropTimer{io};
  asio::steady_timer failTimer{io};
  // The pool is stopping: a timer whose wait ended before it was cancelled
  // must not wait again, or the network thread would never run dry.
  // Network thread only.
  bool stopped = false;
  Bytes failure;  // the failure result, scrambled
  std::thread thread;

  ProofJudge judge;

  mutable std::mutex mu;  // guards what follows
  std::optional<Bytes> currentJob;  // unscrambled
  // By default every request goes to Judged; Pool::OnRequest replaces it.
  RequestHandler onRequest = [this](const SeenRequest& seen) { return Judged(seen); };
  std::function<void(const SeenRequest&, const Verdict&)> onVerdict;
  std::vector<Fields> handshakes;
  std::vector<std::string> texts;
  std::vector<Bytes> binaries;
  std::vector<Bytes> rawFrames;
  std::vector<SeenRequest> requests;
};

namespace {

template <class Next>
class StreamSession : public Session, public std::enable_shared_from_this<StreamSession<Next>> {
 public:
  StreamSession(std::shared_ptr<Pool::State> state, Next next) : state_(std::move(state)), ws_(std::move(next)) {}

  void Start() {
    // A plain TCP stream goes straight to the HTTP upgrade; a TLS stream first completes the
    // server-side TLS handshake.
    if constexpr (std::is_same_v<Next, beast::tcp_stream>) {
      ReadHandshake();
    } else {
      ws_.next_layer().async_handshake(ssl::stream_base::server,
                                       [self = this->shared_from_this()](beast::error_code ec) {
                                         if (!ec) self->ReadHandshake();
                                       });
    }
  }

  void Deliver(Bytes frame) override {
    // A frame written before the handshake is answered would break it.
    if (!accepted_) return;
    outbox_.push_back(std::move(frame));
    // Only the frame that makes the queue non-empty starts a write; Write then drains the rest one
    // at a time, since a WebSocket stream allows one write in flight.
    if (outbox_.size() == 1) Write();
  }

  void Shut() override {
    beast::error_code ignored;
    // Shutting down and closing the socket makes pending reads and writes end with an error, which
    // ends their chains and releases the session.
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
  }

 private:
  void ReadHandshake() {
    http::async_read(ws_.next_layer(), buffer_, request_,
                     [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return;
                       // The upgrade request is recorded before it is answered, so Handshakes also
                       // counts connections whose upgrade then fails.
                       self->state_->OnHandshake(self->request_);
                       self->ws_.async_accept(self->request_, [self](beast::error_code accepted) {
                         if (accepted) return;
                         self->accepted_ = true;
                         // A silent session gets no Read, so nothing else would keep it alive;
                         // silenced holds it until the sessions are shut.
                         if (self->state_->options.silent) {
                           self->state_->silenced.push_back(self);
                         } else {
                           self->Read();
                         }
                       });
                     });
  }

  void Read() {
    buffer_.clear();
    ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      const auto* data = static_cast<const std::uint8_t*>(self->buffer_.data().data());
      // Answers are queued in the order OnMessage gives them, e.g. a login's job before its
      // afterJob frames.
      for (Bytes& answer : self->state_->OnMessage(Bytes(data, data + self->buffer_.size()))) {
        self->Deliver(std::move(answer));
      }
      self->Read();
    });
  }

  void Write() {
    ws_.binary(true);
    ws_.async_write(asio::buffer(outbox_.front()),
                    [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                      // The front frame is popped whether or not the write succeeded; an error
                      // stops the chain.
                      self->outbox_.pop_front();
                      if (!ec && !self->outbox_.empty()) self->Write();
                    });
  }

  std::shared_ptr<Pool::State> state_;
  ws::stream<Next> ws_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  std::deque<Bytes> outbox_;
  bool accepted_ = false;  // the handshake is answered
};

template <class Next>
void StartSession(const std::shared_ptr<Pool::State>& state, Next next) {
  auto session = std::make_shared<StreamSession<Next>>(state, std::move(next));
  // Only a weak reference is stored here; the self captured by pending operations keeps the
  // session alive.
  state->sessions.push_back(session);
  session->Start();
}

}  // namespace

void Pool::State::Accept() {
  // Each accepted socket starts its own session, and the next accept is queued; an error, such as
  // the acceptor being closed by Stop, ends the loop.
  acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (ec) return;
    beast::tcp_stream stream(std::move(socket));
    if (self->tls) {
      StartSession(self, beast::ssl_stream<beast::tcp_stream>(std::move(stream), *self->tls));
    } else {
      StartSession(self, std::move(stream));
    }
    self->Accept();
  });
}

std::vector<Bytes> Pool::State::OnMessage(Bytes message) {
  {
    std::lock_guard hold(mu);
    rawFrames.push_back(message);
  }
  Scramble(message, options.receiveKey);
  if (!IsBinary(message)) return OnText(std::string(message.begin(), message.end()));
  {
    std::lock_guard hold(mu);
    binaries.push_back(message);
  }
  return OnRequest(message);
}

std::vector<Bytes> Pool::State::OnText(const std::string& text) {
  std::optional<Bytes> job;
  {
    std::lock_guard hold(mu);
    texts.push_back(text);
    job = currentJob;
  }
  // Parsed without exceptions: malformed text gives a discarded value, which is not an object, so
  // method is empty and nothing is answered.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  const auto method = json.is_object() ? json.value("method", "") : "";
  // A login before any job is set gets no answer; the job was copied under mu, so SendJob may
  // replace it meanwhile.
  if (method == "login" && job) {
    std::vector<Bytes> answers{Outgoing(std::move(*job), true)};
    for (const Bytes& frame : options.afterJob) answers.push_back(Outgoing(frame, true));
    return answers;
  }
  if (method == "submitNonce") {
    const std::string result = ProofAccepted();
    return {Outgoing(Bytes(result.begin(), result.end()), true)};
  }
  return {};
}

std::vector<Bytes> Pool::State::OnRequest(const Bytes& message) {
  auto reader = client::entity::BinaryMessage::Reader(message);
  reader.ReadUInt();
  if (reader.ReadUInt() != service::Request) return {};
  SeenRequest seen;
  seen.coin = reader.ReadUInt();
  seen.id = reader.ReadUInt();
  // A missing payload is recorded as empty rather than dropping the request.
  seen.message = reader.ReadBytes().value_or(Bytes{});
  RequestHandler handler;
  {
    std::lock_guard hold(mu);
    requests.push_back(seen);
    // The handler is copied under mu and called outside it, so a handler may call Pool methods
    // that lock mu.
    handler = onRequest;
  }
  auto reply = handler(seen);
  if (!reply) return {};
  return {Outgoing(std::move(*reply), true)};
}

std::optional<Bytes> Pool::State::Judged(const SeenRequest& seen) {
  const auto verdict = judge.Judge(seen.message);
  // Requests that are not proof submissions are answered with success and an empty payload.
  if (!verdict) return ReplyFrame(seen.id, true, {});
  std::function<void(const SeenRequest&, const Verdict&)> report;
  {
    std::lock_guard hold(mu);
    report = onVerdict;
  }
  if (report) report(seen, *verdict);
  const std::string text = verdict->accepted ? ProofAccepted() : ProofRefused();
  // Every open session receives the verdict result, not just the submitter; the submitter also
  // gets the reply frame returned below.
  Broadcast(Bytes(text.begin(), text.end()), true);
  if (verdict->accepted) return ReplyFrame(seen.id, true, {});
  // e.g. a repeated nonce is answered with success 0 and the payload "duplicate nonce".
  return ReplyFrame(seen.id, false, Bytes(verdict->refusal.begin(), verdict->refusal.end()));
}

Pool::Pool(PoolOptions options) : state_(std::make_shared<State>(std::move(options))) {
  // A raw pointer is enough here: the destructor's Stop joins the thread, and the work guard keeps
  // run() waiting until Listen queues work.
  state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

Pool::~Pool() { Stop(); }

void Pool::Stop() {
  if (!state_->thread.joinable()) return;
  // The shutdown runs on the network thread, which owns the acceptor, timers and sessions; run()
  // keeps going until this queued handler has run.
  asio::post(state_->io, [state = state_] {
    state->stopped = true;
    beast::error_code ignored;
    state->acceptor.close(ignored);
    state->dropTimer.cancel();
    state->failTimer.cancel();
    state->ShutEverySession();
  });
  state_->work.reset();
  state_->thread.join();
}

std::uint16_t Pool::Listen(std::uint16_t port) {
  // Only the loopback address is bound; port 0 takes an ephemeral port, whose number is read back
  // below.
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  auto& acceptor = state_->acceptor;
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
  state_->port = acceptor.local_endpoint().port();
  asio::post(state_->io, [state = state_] {
    state->Accept();
    if (state->options.dropEvery.count() > 0) {
      state->Every(state->dropTimer, state->options.dropEvery, &State::ShutEverySession);
    }
    if (state->options.failureEvery.count() > 0) {
      state->Every(state->failTimer, state->options.failureEvery, &State::DeliverFailure);
    }
  });
  return state_->port;
}

std::string Pool::Url() const {
  return std::string(state_->tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(state_->port);
}

void Pool::OnRequest(RequestHandler handler) {
  std::lock_guard hold(state_->mu);
  state_->onRequest = std::move(handler);
}

void Pool::OnVerdict(std::function<void(const SeenRequest&, const Verdict&)> report) {
  std::lock_guard hold(state_->mu);
  state_->onVerdict = std::move(report);
}

void Pool::SendJob(Bytes job) {
  // Made current before it is broadcast, so proofs for it are judged fresh as soon as clients can
  // see it.
  state_->MakeCurrent(job);
  Send(std::move(job));
}

void Pool::Send(Bytes frame, bool scramble) { state_->Broadcast(std::move(frame), scramble); }

void Pool::SendText(const std::string& text, bool scramble) { Send(Bytes(text.begin(), text.end()), scramble); }

void Pool::CloseSessions() {
  asio::post(state_->io, [state = state_] { state->ShutEverySession(); });
}

std::vector<Fields> Pool::Handshakes() const {
  std::lock_guard hold(state_->mu);
  return state_->handshakes;
}

std::vector<std::string> Pool::Texts() const {
  std::lock_guard hold(state_->mu);
  return state_->texts;
}

std::vector<Bytes> Pool::Binaries() const {
  std::lock_guard hold(state_->mu);
  return state_->binaries;
}

std::vector<Bytes> Pool::RawFrames() const {
  std::lock_guard hold(state_->mu);
  return state_->rawFrames;
}

std::vector<SeenRequest> Pool::Requests() const {
  std::lock_guard hold(state_->mu);
  return state_->requests;
}

std::size_t Pool::Accepted() const { return Handshakes().size(); }

ProofCounts Pool::Proofs() const { return state_->judge.Counts(); }

// Polls done every 5 ms on the calling thread and returns false only when done is still false
// after the deadline; done should read state through the locked accessors.
bool Pool::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace test_pool
