#include "nockhost/kernel/form/serf_loop.h"

#include <concepts>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "vm/hex.h"
#include "vm/log.h"
#include "vm/mem_trimmer.h"
#include "vm/panic.h"

namespace nockhost::kernel::form {
namespace {

using noun::slab::NounSlab;
using vm::noun::Noun;

constexpr std::string_view TARGET = "nockhost::kernel::form";
constexpr std::string_view SERF_STOPPING = "Serf stopping";

void debug(std::string_view message) { vm::log::emit(vm::log::Level::Debug, TARGET, message); }

// Sends `value`; when the requester has gone, logs `dropped` of the value
// handed back, which is released here.
template <class T, class Message>
  requires std::invocable<Message, const T&>
void answer(Reply<T>& reply, T value, Message dropped) {
  auto sent = std::move(reply).send(std::move(value));
  if (!sent) debug(dropped(sent.error()));
}

template <class T>
void answer(Reply<T>& reply, T value, std::string_view dropped) {
  answer(reply, std::move(value), [&](const T&) { return std::string(dropped); });
}

// Prints why a request was refused and fails it as an evaluation that ran
// out of room fails.
HostError refused(std::string_view request, const std::string& reason) {
  print_refusal(request, reason);
  return HostError(vm::interpreter::Error::non_deterministic(vm::interpreter::Mote::Meme, vm::noun::D(0)));
}

SerfReplyResult slab_result(const KernelResult& result) {
  if (!result) return std::unexpected(result.error());
  return NounSlab::of(*result);
}

class Server {
 public:
  Server(Serf& serf, const std::atomic<bool>& stop_flag) : serf_(serf), stop_flag_(stop_flag) {}

  void operator()(SerfRequest::Checkpoint& request) {
    const auto state = serf_.kernel_state();
    if (!state) vm::panic(std::string(vm::noun::error_name(state.error())));
    auto checkpoint = app::save::SaveableCheckpoint::new_(serf_.context.stack, serf_.kernel_hash,
                                                          serf_.current_event(), *state,
                                                          serf_.context.cold);
    answer(request.reply, std::move(checkpoint),
           "Checkpoint receiver dropped before receiving result - likely timed out");
  }

  void operator()(SerfRequest::LoadState& request) {
    const auto result =
        with_nouns("state load", std::move(request.state), [&](Noun state) -> std::expected<void, HostError> {
          const auto core = serf_.load(state);
          if (!core) return std::unexpected(core.error());
          if (request.kernel_hash != serf_.kernel_hash) {
            debug("Importing state from kernel hash " + vm::hex::encode(request.kernel_hash) +
                  " into kernel hash " + vm::hex::encode(serf_.kernel_hash));
          }
          serf_.keep_event(request.event_number, *core);
          return {};
        });
    answer(request.reply, std::move(result), [](const std::expected<void, HostError>& lost) {
      return "Tried to send to dropped channel: " +
             (lost ? std::string("Ok(())") : "Err(" + lost.error().debug() + ")");
    });
  }

  void operator()(SerfRequest::GetKernelStateSlab& request) {
    SerfReplyResult state = kernel_state();
    std::expected<KernelStateSlabReply, HostError> result;
    if (state) {
      result = KernelStateSlabReply{std::move(*state), serf_.kernel_hash, serf_.current_event()};
    } else {
      result = std::unexpected(std::move(state.error()));
    }
    answer(request.reply, std::move(result), "Failed to send to dropped channel");
  }

  void operator()(SerfRequest::GetKernelStateNoun& request) {
    answer(request.reply, kernel_state(), "Tried to send to dropped result channel");
  }

  void operator()(SerfRequest::GetColdStateSlab& request) {
    const Noun cold = app::save::cold_state_noun(serf_.context.stack, serf_.context.cold);
    answer(request.reply, NounSlab::of(cold), "Could not send cold state to dropped channel.");
  }

  void operator()(SerfRequest::Peek& request) {
    if (stop_flag_.load()) {
      return answer(request.reply, stopping(), "Tried to send inhibited peek state to dropped channel");
    }
    const auto product = with_nouns("peek", std::move(request.query), [&](Noun query) { return serf_.peek(query); });
    answer(request.reply, slab_result(product), "Tried to send peek state to dropped channel");
  }

  void operator()(SerfRequest::Poke& request) {
    if (stop_flag_.load()) {
      return answer(request.reply, stopping(), "Failed to send inihibited poke result from serf thread");
    }
    auto effects = with_nouns("poke", std::move(request.cause), [&](Noun cause) -> SerfReplyResult {
      const auto event = serf_.answer_poke(request.wire, cause);
      if (!event) return std::unexpected(event.error());
      return serf_.finish_event(*event);
    });
    answer(request.reply, std::move(effects), "Failed to send poke result from serf thread");
  }

  void operator()(SerfRequest::ProvideMetrics& request) {
    answer(request.reply, std::monostate{}, "Failed to send metric-provision result from serf thread");
  }

  void operator()(SerfRequest::Stop&) {}

 private:
  // Copies a request's nouns onto the stack and runs `use` on them, so that
  // running out of room fails the request and not the serf: nouns that take
  // more than the free room are refused before the copy, and running out
  // during the copy or in `use` drops all the request allocated and puts the
  // context back. `use` may evaluate, and keep an event through the serf's
  // keep_event, which takes itself back when it runs out.
  template <class Use>
  auto with_nouns(std::string_view request, NounSlab nouns, Use use) -> decltype(use(Noun())) {
    vm::mem::NockStack& stack = serf_.context.stack;
    if (nouns.words() > stack.free_words()) {
      return std::unexpected(refused(request, "its nouns take " + std::to_string(nouns.words()) + " words, " +
                                                  std::to_string(stack.free_words()) + " are free"));
    }
    const vm::mem::NockStack::Mark mark = stack.mark();
    const vm::interpreter::Snapshot snapshot(serf_.context);
    try {
      return use(std::move(nouns).copy_to_stack(stack));
    } catch (const vm::mem::OutOfMemory&) {
      stack.rewind(mark);
      snapshot.restore(serf_.context);
      return std::unexpected(refused(request, "the NockStack ran out of room for it"));
    }
  }

  SerfReplyResult kernel_state() {
    const auto state = serf_.kernel_state();
    if (!state) return std::unexpected(HostError(state.error()));
    return NounSlab::of(*state);
  }
  static SerfReplyResult stopping() { return std::unexpected(HostError::unknown(std::string(SERF_STOPPING))); }

  Serf& serf_;
  const std::atomic<bool>& stop_flag_;
};

}  // namespace

void print_fatal_end() {
  try {
    throw;
  } catch (const std::exception& fatal) {
    std::fprintf(stderr, "serf thread ended: %s\n", fatal.what());
  } catch (...) {
    std::fprintf(stderr, "serf thread ended by an unknown exception\n");
  }
}

void print_refusal(std::string_view request, std::string_view reason) {
  std::fprintf(stderr, "serf: %.*s refused: %.*s\n", static_cast<int>(request.size()), request.data(),
               static_cast<int>(reason.size()), reason.data());
}

void serf_loop(Serf serf, RequestReceiver requests, StopFlag stop_flag, FreeWords free_words) {
  Server server(serf, *stop_flag);
  vm::mem::Trimmer trimmer;
  while (true) {
    std::optional<SerfRequest> request = requests.recv();
    if (!request || std::holds_alternative<SerfRequest::Stop>(request->value)) break;
    try {
      std::visit(server, request->value);
    } catch (...) {
      // A fatal error ends the thread. Its line is written, then the channel
      // closes before the request's reply goes, so that the requester it
      // wakes already finds the serf ended and its last line written.
      print_fatal_end();
      const RequestReceiver closing = std::move(requests);
      return;
    }
    free_words->store(serf.context.stack.free_words());
    // After the answer, so that the requester does not wait for it.
    trimmer.after_work(serf.context.stack);
  }
  stop_flag.reset();
  const RequestReceiver closing = std::move(requests);
}

}  // namespace nockhost::kernel::form
