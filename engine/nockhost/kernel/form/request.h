#pragma once
// What other threads ask of a serf thread. Each request carries the sending
// end of its own one-shot reply channel; nouns cross only inside NounSlabs.

#include <cstdint>
#include <expected>
#include <variant>

#include "nockhost/app/metrics.h"
#include "nockhost/app/save.h"
#include "nockhost/app/wire.h"
#include "nockhost/noun/slab.h"
#include "nockhost/utils/channel.h"
#include "nockhost/noun/error.h"

namespace nockhost::kernel::form {

using noun::error::HostError;
using SerfReplyResult = std::expected<noun::slab::NounSlab, HostError>;

// The kernel state with what is needed to load it elsewhere.
struct KernelStateSlabReply {
  noun::slab::NounSlab state;
  app::save::KernelHash kernel_hash;
  uint64_t event_number;
};

template <class T>
using Reply = utils::channel::OneshotSender<T>;

struct SerfRequest {
  // A checkpoint of the kernel state and the cold jet state.
  struct Checkpoint {
    Reply<app::save::SaveableCheckpoint> reply;
  };
  // Loads a state through the kernel's load arm and takes its event number.
  struct LoadState {
    noun::slab::NounSlab state;
    app::save::KernelHash kernel_hash;
    uint64_t event_number;
    Reply<std::expected<void, HostError>> reply;
  };
  struct GetKernelStateSlab {
    Reply<std::expected<KernelStateSlabReply, HostError>> reply;
  };
  struct GetKernelStateNoun {
    Reply<SerfReplyResult> reply;
  };
  // The cold jet state as the triple a checkpoint holds.
  struct GetColdStateSlab {
    Reply<noun::slab::NounSlab> reply;
  };
  struct Peek {
    noun::slab::NounSlab query;
    Reply<SerfReplyResult> reply;
  };
  // One event; the reply holds the kernel's effects.
  struct Poke {
    app::wire::PokeWire wire;
    noun::slab::NounSlab cause;
    Reply<SerfReplyResult> reply;
  };
  struct ProvideMetrics {
    app::metrics::SharedMetrics metrics;
    Reply<std::monostate> reply;
  };
  // Ends the request loop; requests queued behind it go unanswered.
  struct Stop {};

  std::variant<Checkpoint, LoadState, GetKernelStateSlab, GetKernelStateNoun, GetColdStateSlab, Peek,
               Poke, ProvideMetrics, Stop>
      value;
};

using RequestSender = utils::channel::Sender<SerfRequest>;
using RequestReceiver = utils::channel::Receiver<SerfRequest>;

}  // namespace nockhost::kernel::form
