#pragma once
// The handle other threads hold of a serf thread, and the thread itself.
//
// SerfHandle::new_ starts a thread named "serf" with an 8 MiB stack. The
// thread pins itself to a CPU when asked, maps its NockStack, boots the kernel
// and hands back first its event-number counter, then its cancel token; only
// then does new_ return, and from then on requests go through the handle's
// channel (capacity 1, senders served in arrival order). The thread ends when
// its request loop ends: every sender gone, a Stop request, or a fatal error,
// which ends the serf thread alone and leaves every waiting requester with an
// error. The last handle's release closes the channel and joins the thread.

#include <pthread.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "nockhost/app/save.h"
#include "nockhost/app/wire.h"
#include "nockhost/kernel/form/request.h"
#include "nockhost/kernel/form/serf.h"
#include "nockhost/kernel/form/serf_loop.h"
#include "nockhost/kernel/boot/trace_opts.h"
#include "nockhost/noun/slab.h"
#include "vm/interpreter/cancel.h"
#include "vm/jets/hot.h"

namespace nockhost::kernel::form {

inline constexpr size_t SERF_THREAD_STACK_BYTES = size_t{8} << 20;

// What a serf thread boots from; the thread owns all of it.
struct SerfBootConfig {
  // Index into the thread's CPU list (taken modulo its length) to pin to;
  // none: no pinning.
  std::optional<uint64_t> core;
  boot::TraceOpts trace_opts;
  std::vector<uint8_t> kernel_jam;
  // Rows put after the 96 standard ones.
  std::vector<vm::jets::hot::HotEntry> prover_hot_state;
  // One cold path per slab.
  std::vector<noun::slab::NounSlab> test_jets;
  std::optional<app::save::SaveableCheckpoint> snapshot;
  uint64_t stack_words;
};

// A serf thread's start: its boot values, the request loop's receiver and stop
// flag, and the two hand-back senders (event number first, then the cancel
// token).
struct SerfThreadStart {
  SerfBootConfig config;
  RequestReceiver requests;
  StopFlag stop_flag;
  FreeWords free_words;
  utils::channel::OneshotSender<EventNumber> event_number_tx;
  utils::channel::OneshotSender<vm::interpreter::NockCancelToken> cancel_token_tx;
};

// Starts the "serf" thread (8 MiB stack, joinable) on `start`; the error
// number when the thread cannot be created.
std::expected<pthread_t, int> spawn_serf_thread(std::unique_ptr<SerfThreadStart> start);

// A poke prepared by SerfHandle::poke; nothing is sent until it is waited on.
// Releasing it unsent releases the wire, the cause and its sender clone.
class PendingPoke {
 public:
  // Sends the poke once the channel has room and waits for the answer:
  // the effects, the serf's error, SerfMPSCError when the serf loop has ended,
  // or OneshotChannelError when the request was released unanswered.
  SerfReplyResult wait() &&;

 private:
  friend class SerfHandle;
  PendingPoke(const RequestSender& sender, app::wire::PokeWire wire, noun::slab::NounSlab cause);

  std::optional<RequestSender> sender_;
  app::wire::PokeWire wire_;
  noun::slab::NounSlab cause_;
  std::pair<Reply<SerfReplyResult>, utils::channel::OneshotReceiver<SerfReplyResult>> reply_;
};

class SerfHandle {
 public:
  // Starts the serf thread and waits for its handshake: IOError when the
  // thread cannot start, OneshotChannelError when it ends before handing
  // back both values (a bad kernel jam, a crashing boot).
  static std::expected<SerfHandle, HostError> new_(SerfBootConfig config);

  SerfHandle(SerfHandle&& other) noexcept;
  SerfHandle& operator=(SerfHandle&&) = delete;
  // Closes the channel and waits for the thread to end: the request loop
  // ends once no sender is left, so a clone of the sender still held
  // elsewhere holds this up until it goes.
  ~SerfHandle();

  // A poke on `wire` with `cause`, to be waited on.
  PendingPoke poke(app::wire::PokeWire wire, noun::slab::NounSlab cause) const;
  // Whether the serf's request loop has ended, by a Stop or a fatal error:
  // every request from now on fails.
  bool has_ended() const;
  // The words the nouns of the next request may take, as the serf last left
  // its stack.
  uint64_t room() const { return free_words->load(); }

  RequestSender request_sender;
  vm::interpreter::NockCancelToken cancel_token;
  StopFlag stop_flag;
  FreeWords free_words;
  EventNumber event_number;
  std::optional<pthread_t> serf_thread;

 private:
  SerfHandle(RequestSender sender, vm::interpreter::NockCancelToken cancel, StopFlag stop, FreeWords free_words,
             EventNumber event_number, pthread_t thread);
};

// The CPU a serf asked to pin to `core` takes from its CPU list.
uint32_t choose_cpu(const std::vector<uint32_t>& cpus, uint64_t core);

}  // namespace nockhost::kernel::form
