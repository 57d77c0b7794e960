/*
 * Starts a serf thread and gives other threads a handle to it. new_ creates the bounded request
 * channel, the shared stop flag and free-word counter, and two one-shot channels. It then waits
 * until the thread has booted and sent back its event number and cancel token. Each poke takes its
 * own clone of the request sender and drops it once answered, so the request loop can end when the
 * handle's own sender goes. The destructor relies on this to join the thread.
 */
#include "nockhost/kernel/form/handle.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "nockhost/utils/cpu.h"
#include "vm/mem.h"
#include "vm/panic.h"

namespace nockhost::kernel::form {
namespace {

void pin_to(uint64_t core) {
  const auto cpus = utils::cpu::thread_cpu_list();
  // No CPU list, or an empty one, means no pinning. A failed pin prints a warning, and the thread
  // runs on unpinned.
  if (!cpus || cpus->empty()) return;
  const uint32_t cpu = choose_cpu(*cpus, core);
  if (!utils::cpu::pin_thread_to_cpu(cpu)) {
    std::fprintf(stderr, "Warning: Failed to set NUMA affinity to node %llu (core %u)\n",
                 static_cast<unsigned long long>(core), cpu);
  }
}

void run_serf(SerfThreadStart& start) {
  SerfBootConfig& config = start.config;
  if (config.core) pin_to(*config.core);
  vm::mem::NockStack stack(config.stack_words, 0);
  Serf serf = Serf::new_(std::move(stack), SerfInputs{config.kernel_jam, config.prover_hot_state,
                                                      std::move(config.snapshot), boot::trace_info(config.trace_opts),
                                                      std::move(config.test_jets)});
  // Published before the handshake, so room() is valid as soon as new_ returns.
  start.free_words->store(serf.context.stack.free_words());
  // The order matters: new_ receives the event number first, then the cancel token. A send that
  // fails because new_ has stopped waiting throws out of the thread via panic.
  if (!std::move(start.event_number_tx).send(serf.event_number)) {
    vm::panic("Could not send event number out of serf thread");
  }
  if (!std::move(start.cancel_token_tx).send(serf.cancel)) {
    vm::panic("Could not send cancel token out of serf thread");
  }
  serf_loop(std::move(serf), std::move(start.requests), std::move(start.stop_flag), std::move(start.free_words));
}

// The thread's top: a fatal error ends this thread alone. Its channel ends go
// with `start`, so whoever waits on them sees them closed; the request loop
// handles its own fatal errors, this one those of the boot.
void* serf_thread_main(void* argument) {
  // Takes over the start that spawn_serf_thread released. Destroying it closes the hand-back
  // senders and the receiver, which wakes whoever waits on them.
  std::unique_ptr<SerfThreadStart> start(static_cast<SerfThreadStart*>(argument));
  pthread_setname_np(pthread_self(), "serf");
  try {
    run_serf(*start);
  } catch (...) {
    // Keeps any exception from leaving the thread function, which would end the whole process.
    print_fatal_end();
  }
  return nullptr;
}

}  // namespace

// Wraps core around the list: for cpus {4, 5, 6} and core 4, this gives cpus[1] = 5. The list must
// not be empty.
uint32_t choose_cpu(const std::vector<uint32_t>& cpus, uint64_t core) { return cpus[core % cpus.size()]; }

std::expected<pthread_t, int> spawn_serf_thread(std::unique_ptr<SerfThreadStart> start) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, SERF_THREAD_STACK_BYTES);
  pthread_t thread;
  // Ownership passes to the thread only when creation succeeds; on failure the unique_ptr still
  // frees the start here.
  const int failed = pthread_create(&thread, &attributes, serf_thread_main, start.get());
  pthread_attr_destroy(&attributes);
  if (failed != 0) return std::unexpected(failed);
  start.release();
  return thread;
}

std::expected<SerfHandle, HostError> SerfHandle::new_(SerfBootConfig config) {
  // Capacity 1: a second sender blocks until the serf has taken the first request.
  auto [sender, receiver] = utils::channel::bounded<SerfRequest>(1);
  auto stop_flag = std::make_shared<std::atomic<bool>>(false);
  auto free_words = std::make_shared<std::atomic<uint64_t>>(0);
  auto [event_number_tx, event_number_rx] = utils::channel::oneshot<EventNumber>();
  auto [cancel_token_tx, cancel_token_rx] = utils::channel::oneshot<vm::interpreter::NockCancelToken>();
  const auto thread = spawn_serf_thread(std::make_unique<SerfThreadStart>(SerfThreadStart{
      std::move(config), std::move(receiver), stop_flag, free_words, std::move(event_number_tx),
      std::move(cancel_token_tx)}));
  if (!thread) return std::unexpected(HostError(noun::error::IoError{thread.error(), std::strerror(thread.error())}));

  auto event_number = event_number_rx.recv();
  // The token is awaited only after an event number arrives. If either is missing, the thread is
  // ending by itself and is detached, since no handle will join it.
  auto cancel_token = event_number ? cancel_token_rx.recv() : std::nullopt;
  if (!cancel_token) {
    pthread_detach(*thread);
    return std::unexpected(HostError(HostError::Kind::OneshotChannelError));
  }
  return SerfHandle(std::move(sender), std::move(*cancel_token), std::move(stop_flag), std::move(free_words),
                    std::move(*event_number), *thread);
}

SerfHandle::SerfHandle(RequestSender sender, vm::interpreter::NockCancelToken cancel, StopFlag stop,
                       FreeWords free_words, EventNumber event_number, pthread_t thread)
    : request_sender(std::move(sender)),
      cancel_token(std::move(cancel)),
      stop_flag(std::move(stop)),
      free_words(std::move(free_words)),
      event_number(std::move(event_number)),
      serf_thread(thread) {}

SerfHandle::SerfHandle(SerfHandle&& other) noexcept
    : request_sender(std::move(other.request_sender)),
      cancel_token(std::move(other.cancel_token)),
      stop_flag(std::move(other.stop_flag)),
      free_words(std::move(other.free_words)),
      event_number(std::move(other.event_number)),
      serf_thread(std::exchange(other.serf_thread, std::nullopt)) {}

// The request loop ends once its last sender has gone; joining the thread
// then means that a miner freed is a serf gone, so a program that ends after
// freeing its miners has no serf left tearing down under its exit.
SerfHandle::~SerfHandle() {
  if (!serf_thread) return;
  { const RequestSender closing = std::move(request_sender); }
  // Joining itself would deadlock when the last handle is released on the serf thread, so it is
  // detached instead.
  if (pthread_equal(*serf_thread, pthread_self())) {
    pthread_detach(*serf_thread);
    return;
  }
  pthread_join(*serf_thread, nullptr);
}

PendingPoke SerfHandle::poke(app::wire::PokeWire wire, noun::slab::NounSlab cause) const {
  // The poke holds a clone of the sender, which keeps the loop alive until the poke is sent or
  // dropped.
  return PendingPoke(request_sender, std::move(wire), std::move(cause));
}

bool SerfHandle::has_ended() const { return request_sender.receiver_gone(); }

PendingPoke::PendingPoke(const RequestSender& sender, app::wire::PokeWire wire, noun::slab::NounSlab cause)
    : sender_(sender),
      wire_(std::move(wire)),
      cause_(std::move(cause)),
      reply_(utils::channel::oneshot<SerfReplyResult>()) {}

SerfReplyResult PendingPoke::wait() && {
  SerfRequest request{SerfRequest::Poke{std::move(wire_), std::move(cause_), std::move(reply_.first)}};
  // send blocks while the channel is full. The clone is reset as soon as it is no longer needed,
  // so a waiting poke never holds the loop open.
  if (!sender_->send(std::move(request))) {
    sender_.reset();
    return std::unexpected(HostError(HostError::Kind::SerfMPSCError));
  }
  auto answer = reply_.second.recv();
  sender_.reset();
  if (!answer) return std::unexpected(HostError(HostError::Kind::OneshotChannelError));
  return std::move(*answer);
}

}  // namespace nockhost::kernel::form
