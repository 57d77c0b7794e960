#pragma once
// The kernel runner a serf thread owns: its interpreter context, the kernel
// core, and the operations that call the core's arms.
//
// The kernel core is a Nock core whose battery holds three arms, each making
// a gate: load at axis 4 (a state in, a new core out), peek at axis 22 (a
// query in, an answer out) and poke at axis 23 (a job in, [effects new-core]
// out). Its state is at axis 6.
//
// All of it runs on the serf thread. The runner lives in the bottom frame of
// its NockStack: after every event the long-lived values (jet state, memo
// cache, kernel core) are preserved and the frame is flipped, which discards
// everything else the event allocated. The event's effects leave the stack
// before that, copied into a slab. Keeping an event that the stack has no room
// for is taken back whole (the serf stays as the event found it) before the
// NockStack's OutOfMemory goes on to the caller.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "nockhost/app/save.h"
#include "nockhost/app/wire.h"
#include "nockhost/noun/slab.h"
#include "nockhost/noun/error.h"
#include "vm/interpreter.h"
#include "vm/jets/hot.h"
#include "vm/trace.h"

namespace nockhost::kernel::form {

using noun::error::HostError;
using KernelResult = std::expected<vm::noun::Noun, HostError>;
using EventNumber = std::shared_ptr<std::atomic<uint64_t>>;

// The arms of the kernel core.
inline constexpr uint64_t LOAD_AXIS = 4;
inline constexpr uint64_t PEEK_AXIS = 22;
inline constexpr uint64_t POKE_AXIS = 23;

// What a soft run gives: the product, or a goof [mote tang] for a crash.
using SoftResult = std::expected<vm::noun::Noun, vm::noun::Noun>;

// An event's answer [effects core] before the serf keeps it, with the crud job
// when the poke was retried as one.
struct EventAnswer {
  vm::noun::Noun answer;
  std::optional<vm::noun::Noun> crud_job;
};

// What a serf boots from, besides its stack.
struct SerfInputs {
  std::span<const uint8_t> kernel_jam;
  std::span<const vm::jets::hot::HotEntry> prover_rows;
  std::optional<app::save::SaveableCheckpoint> snapshot;
  std::optional<vm::trace::TraceInfo> trace_info;
  std::vector<noun::slab::NounSlab> test_jets;
};

// The kernel's date for a real-time clock reading in milliseconds since the
// Unix epoch: 128-bit fixed point with 64 fraction bits, counted from the
// kernel's epoch 0x8000000cce9e0d80 seconds before the Unix one.
unsigned __int128 date_from_millis(uint64_t millis);

class Serf {
 public:
  // Builds the context on `stack`, cues and boots the kernel (and loads the
  // snapshot's state, if any). Fatal "invalid kernel jam" for bytes that do not
  // cue, "Panicked with ..." for a boot that fails, "serf: load failed" for a
  // snapshot the kernel refuses.
  static Serf new_(vm::mem::NockStack stack, SerfInputs inputs);

  // The load arm on an old state: the new core (not installed), or
  // SerfLoadError after printing the crash.
  KernelResult load(vm::noun::Noun old_state);
  // The peek arm on a query; a crash is InterpreterError.
  KernelResult peek(vm::noun::Noun query);
  // One event: the job [event [%poke wire] eny 0 now cause] to the poke arm,
  // retried once as a crud job after a crash. The effects, or KernelError
  // carrying the second goof when the crud crashes too.
  std::expected<noun::slab::NounSlab, HostError> poke(const app::wire::PokeWire& wire, vm::noun::Noun cause);
  // The same in two steps: the answer, which changes nothing the serf keeps,
  // and then the event that installs its core and hands its effects over.
  std::expected<EventAnswer, HostError> answer_poke(const app::wire::PokeWire& wire, vm::noun::Noun cause);
  noun::slab::NounSlab finish_event(const EventAnswer& answer);

  // Installs `core` as the kernel at event `event`, with an empty memo cache,
  // and keeps the long-lived values, discarding the rest of the event. Out of
  // room, it leaves the serf as it found it and lets the OutOfMemory go on.
  void keep_event(uint64_t event, vm::noun::Noun core);

  // Arm `axis` slammed with `sample`; crashes come back as goofs.
  SoftResult soft(vm::noun::Noun sample, uint64_t axis, std::optional<std::string> trace_name);
  // [mote tang]: the trace rendered into tanks.
  vm::noun::Noun goof(vm::interpreter::Mote mote, vm::noun::Noun trace);
  // Hands each tank of a goof to the print hook at priority 1.
  static void print_goof(vm::interpreter::Context& context, vm::noun::Noun goof);

  // The kernel state: axis 6 of the core.
  vm::noun::Result<vm::noun::Noun> kernel_state() const;
  uint64_t current_event() const { return event_number->load(); }

  vm::interpreter::Context context;
  vm::interpreter::NockCancelToken cancel;
  EventNumber event_number;
  app::save::KernelHash kernel_hash;
  vm::noun::Noun kernel;

 private:
  Serf(vm::interpreter::Context context, EventNumber event_number, app::save::KernelHash hash,
       vm::noun::Noun kernel);
  std::expected<EventAnswer, HostError> do_poke(vm::noun::Noun job);
  // Preserves the long-lived values out of the bottom frame and flips it.
  void preserve_event_update_leftovers();
  std::expected<EventAnswer, HostError> crud(vm::noun::Noun job, vm::noun::Noun goof);
  vm::noun::Atom now();

  // The last date handed to the kernel, so dates never go backwards.
  unsigned __int128 last_now_ = 0;
};

}  // namespace nockhost::kernel::form
