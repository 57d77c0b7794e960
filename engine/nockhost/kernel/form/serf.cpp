/*
 * Holds the interpreter context and the booted kernel core and turns requests into kernel calls.
 * new_ builds the hot table and the cold state (from a snapshot if given), cues and boots the
 * kernel, loads the snapshot state through the load arm, and keeps the result as the starting
 * event. A poke builds a job, slams the poke arm and, on failure, retries once with a crud job.
 * finish_event then copies the effects out and keep_event installs the new core, preserving it out
 * of the frame. If the stack runs out of room, keep_event puts the earlier state back and the
 * event number is not advanced.
 */
#include "nockhost/kernel/form/serf.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <system_error>
#include <utility>

#include "nockhost/noun/extensions.h"
#include "nockhost/noun/ops.h"
#include "nockhost/utils.h"
#include "vm/hex.h"
#include "vm/jets/cold.h"
#include "vm/jets/hot_table.h"
#include "vm/jets/nock.h"
#include "vm/jets/warm.h"
#include "vm/log.h"
#include "vm/panic.h"
#include "vm/word_log.h"
#include "vm_crypto/blake3.h"
#include "vm_crypto/random.h"

namespace nockhost::kernel::form {
namespace {

using vm::interpreter::Context;
using vm::mem::NockStack;
using vm::noun::Atom;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

constexpr std::string_view TARGET = "nockhost::kernel::form";

// All spans are at Info under this file's target; they are built once, at static initialisation.
vm::log::SpanMetadata span(const char* name) {
  return {name, std::string(TARGET), vm::log::Level::Info};
}
const vm::log::SpanMetadata PEEK_SPAN = span("peek");
const vm::log::SpanMetadata POKE_SPAN = span("poke");
const vm::log::SpanMetadata DO_POKE_SPAN = span("do_poke");
const vm::log::SpanMetadata EVENT_UPDATE_SPAN = span("event_update");
const vm::log::SpanMetadata PRESERVE_SPAN = span("preserve_event_update_leftovers");
// Added to Unix seconds in date_from_millis to form the kernel's date.
constexpr uint64_t KERNEL_EPOCH_SECONDS = 0x8000000cce9e0d80ULL;

// The noun a kernel jam encodes, in the stack's current frame.
Noun cue_kernel(NockStack& stack, std::span<const uint8_t> jam) {
  const auto kernel = noun::extensions::cue_bytes_slice(stack, jam);
  if (!kernel) vm::panic("invalid kernel jam: " + vm::interpreter::debug_string(kernel.error()));
  return *kernel;
}

// Runs the kernel's boot formula [9 2 0 1].
Noun boot(Context& context, Noun kernel) {
  // Nock 9 with axis 2 on subject [0 1] runs the kernel's arm at axis 2 against the kernel itself;
  // any failure is fatal.
  const Noun formula = Cell::new_tuple(context.stack, {D(9), D(2), D(0), D(1)});
  const auto start = vm::trace::monotonic_now();
  const auto core = vm::interpreter::interpret(context, kernel, formula);
  if (!core) vm::panic(vm::interpreter::debug_string(core.error()));
  if (context.trace_info) vm::trace::write_serf_trace_safe(context, "boot", start);
  return *core;
}

// From the serf thread's own generator, keyed from the system's random
// source: a poke costs no system call for its entropy.
uint64_t random_u64() {
  // The only failure handled is a system_error from the generator, and it ends the serf.
  try {
    return vm_crypto::random::next_u64();
  } catch (const std::system_error& error) {
    vm::panic("serf: no entropy: " + error.code().message());
  }
}

// What keeping an event rewrites, put back when the stack has no room for it.
class Leftovers {
 public:
  // Taken before keep_event rewrites the kernel, cache and scry stack, so restore can return the
  // serf to the state before the event.
  explicit Leftovers(const Serf& serf)
      : snapshot_(serf.context),
        hot_(serf.context.hot),
        test_jets_(serf.context.test_jets),
        scry_stack_(serf.context.scry_stack),
        kernel_(serf.kernel) {}
  void restore(Serf& serf) const {
    snapshot_.restore(serf.context);
    serf.context.hot = hot_;
    serf.context.test_jets = test_jets_;
    serf.context.scry_stack = scry_stack_;
    serf.kernel = kernel_;
  }

 private:
  vm::interpreter::Snapshot snapshot_;
  vm::jets::hot::Hot hot_;
  vm::hamt::Hamt<Noun> test_jets_;
  Noun scry_stack_;
  Noun kernel_;
};

// Whether the preserves out of the bottom frame fit beyond doubt, so that
// they need no log to be taken back. They copy what the frame allocated
// (a jet-state record that several tables share once for each), and their
// work stack, in the same gap, takes at most two words per cell copied:
// twice the allocations leaves room for both.
bool surely_fits_preserved(const NockStack& stack) {
  const auto [low, high] = stack.frame_region();
  // For a frame region of 100 words, preserving without a log needs 2*100 + 16 = 216 free words.
  return 2 * static_cast<uint64_t>(high - low) + 16 <= stack.free_words();
}

Cell expect_cell(Noun noun, const char* fatal) {
  const auto cell = noun.as_cell();
  if (!cell) vm::panic(fatal);
  return *cell;
}

}  // namespace

unsigned __int128 date_from_millis(uint64_t millis) {
  // The high 64 bits hold whole seconds and the low 64 bits the fraction in units of 2^-64 s. For
  // 1500 ms: seconds = offset + 1, fraction = (500 << 64) / 1000 = 2^63.
  const auto seconds = static_cast<unsigned __int128>(KERNEL_EPOCH_SECONDS + millis / 1000);
  const auto fraction = (static_cast<unsigned __int128>(millis % 1000) << 64) / 1000;
  return (seconds << 64) | fraction;
}

Serf::Serf(Context context, EventNumber event_number, app::save::KernelHash hash, Noun kernel)
    : context(std::move(context)),
      cancel(this->context.cancel_token()),
      event_number(std::move(event_number)),
      kernel_hash(hash),
      kernel(kernel) {}

Serf Serf::new_(NockStack stack, SerfInputs inputs) {
  // The standard rows come first, then the prover's rows.
  const std::vector<vm::jets::hot::HotEntry> hot_rows = vm::jets::hot_table::standard_rows_then(inputs.prover_rows);
  const app::save::KernelHash hash = vm_crypto::blake3::hash(inputs.kernel_jam);

  vm::jets::cold::Cold cold = vm::jets::cold::Cold::new_(stack);
  uint64_t start_event = 0;
  std::optional<Noun> snapshot_state;
  if (inputs.snapshot) {
    // The snapshot must be a cell holding [kernel-state cold-state]; the cold state replaces the
    // fresh one before the context is built.
    const Noun root = std::move(inputs.snapshot->state).copy_to_stack(stack);
    const auto cell = root.as_cell();
    if (!cell) vm::panic("snapshot noun should be a cell: NotCell");
    snapshot_state = cell->head();
    cold = app::save::cold_from_noun(stack, cell->tail());
    // A different kernel hash is only logged at Debug, and loading goes ahead.
    if (inputs.snapshot->kernel_hash != hash) {
      vm::log::emit(vm::log::Level::Debug, TARGET,
                    "Loading snapshot from kernel " + vm::hex::encode(inputs.snapshot->kernel_hash) +
                        " into kernel " + vm::hex::encode(hash));
    }
    start_event = inputs.snapshot->event_number;
  }

  // Shared with the handle, which reads it from other threads.
  auto event_number = std::make_shared<std::atomic<uint64_t>>(start_event);
  Context context = utils::create_context(std::move(stack), hot_rows, cold, std::move(inputs.trace_info),
                                          std::move(inputs.test_jets));
  const Noun kernel = cue_kernel(context.stack, inputs.kernel_jam);
  const Noun core = boot(context, kernel);
  Serf serf(std::move(context), std::move(event_number), hash, core);
  // The old state goes through the freshly booted kernel's load arm; failure is fatal at boot.
  if (snapshot_state) {
    const auto loaded = serf.load(*snapshot_state);
    if (!loaded) vm::panic("serf: load failed: " + loaded.error().debug());
    serf.kernel = *loaded;
  }
  // Without a snapshot the starting event is 0.
  serf.keep_event(start_event, serf.kernel);
  return serf;
}

SoftResult Serf::soft(Noun sample, uint64_t axis, std::optional<std::string> trace_name) {
  const auto start = vm::trace::monotonic_now();
  const auto product = noun::ops::slam(context, kernel, axis, sample);
  if (context.trace_info) {
    // While tracing, every caller must name the call.
    if (!trace_name) vm::panic("serf: soft: no trace name while tracing");
    vm::trace::write_serf_trace_safe(context, *trace_name, start);
  }
  if (product) return *product;
  const vm::interpreter::Error& error = product.error();
  // Only errors carrying a mote are turned into a goof; any other error ends the serf.
  if (!error.has_mote()) vm::panic("serf: soft: .^ invalid outside of virtual Nock");
  return std::unexpected(goof(error.mote(), error.noun()));
}

Noun Serf::goof(vm::interpreter::Mote mote, Noun trace) {
  // The trace is wrapped as [2 trace] for +mook, and the goof becomes [mote-atom tail-of-toon].
  const Noun tone = Cell::new_(context.stack, D(2), trace);
  const auto toon = vm::jets::nock::util::mook(context, tone, false);
  if (!toon || !toon->is_cell()) vm::panic("serf: goof: +mook crashed on bail");
  return Cell::new_(context.stack, vm::interpreter::mote_atom(mote), toon->as_cell_unchecked().tail());
}

void Serf::print_goof(Context& context, Noun goof) {
  const Cell cell = expect_cell(goof, "print goof: expected goof to be a cell");
  vm::jets::cold::NounListIterator tanks(cell.tail());
  // The goof's tail is a list of tanks, each printed at priority 1 when a slogger is present.
  while (const auto tank = tanks.next()) {
    if (context.slogger) context.slogger->slog(context.stack, 1, *tank);
  }
}

KernelResult Serf::load(Noun old_state) {
  const auto core = soft(old_state, LOAD_AXIS, "load");
  // On failure the goof is printed, and the caller gets only SerfLoadError.
  if (core) return *core;
  print_goof(context, core.error());
  return std::unexpected(HostError(HostError::Kind::SerfLoadError));
}

KernelResult Serf::peek(Noun query) {
  const vm::log::ScopedSpan traced(PEEK_SPAN);
  const auto start = vm::trace::monotonic_now();
  const auto product = noun::ops::slam(context, kernel, PEEK_AXIS, query);
  if (context.trace_info) vm::trace::write_serf_trace_safe(context, "peek", start);
  // Peek errors become a HostError directly; no goof is built or printed.
  if (!product) return std::unexpected(HostError(product.error()));
  return *product;
}

std::expected<noun::slab::NounSlab, HostError> Serf::poke(const app::wire::PokeWire& wire, Noun cause) {
  const auto answer = answer_poke(wire, cause);
  // A failed poke and crud return here, before any kernel or event-number change.
  if (!answer) return std::unexpected(answer.error());
  return finish_event(*answer);
}

std::expected<EventAnswer, HostError> Serf::answer_poke(const app::wire::PokeWire& wire, Noun cause) {
  const vm::log::ScopedSpan traced(POKE_SPAN, wire.source);
  NockStack& stack = context.stack;
  const Atom eny = Atom::new_from_u64(stack, random_u64());
  const Atom date = now();
  // The job carries the next event number, but the counter advances only in keep_event.
  const Noun event = D(event_number->load() + 1);
  const Noun tagged_wire = Cell::new_(stack, app::wire::text_atom(stack, "poke"), app::wire::wire_noun(stack, wire));
  // The job is [event [%poke wire] eny 0 date cause].
  return do_poke(Cell::new_tuple(stack, {event, tagged_wire, eny, D(0), date, cause}));
}

std::expected<EventAnswer, HostError> Serf::do_poke(Noun job) {
  const vm::log::ScopedSpan traced(DO_POKE_SPAN);
  const auto answer = soft(job, POKE_AXIS, "poke");
  if (answer) return EventAnswer{*answer, std::nullopt};
  // A failed poke gets one more attempt, as a crud carrying the goof.
  return crud(job, answer.error());
}

std::expected<EventAnswer, HostError> Serf::crud(Noun job, Noun goof) {
  NockStack& stack = context.stack;
  // The crud slam starts with an empty cache.
  context.cache = vm::hamt::Hamt<Noun>::new_(stack);
  const Cell job_cell = expect_cell(job, "serf: poke: job not a cell");
  // rest is the job after its event and wire: [eny 0 date cause].
  const Noun rest = expect_cell(job_cell.tail(), "serf: poke: data not a cell").tail();
  const Noun event = D(event_number->load() + 1);
  // The crud job's wire is [0 %arvo 0].
  const Noun wire = Cell::new_tuple(stack, {D(0), app::wire::text_atom(stack, "arvo"), D(0)});
  const Noun crud_job = Cell::new_tuple(stack, {event, wire, goof, rest});
  std::optional<std::string> name;
  if (context.trace_info) {
    name = "poke [" + std::string(vm::trace::valid_utf8_prefix(vm::trace::path_text(wire))) + " crud]";
  }
  const auto answer = soft(crud_job, POKE_AXIS, std::move(name));
  // A failed crud becomes a kernel error carrying its goof; nothing is kept.
  if (!answer) return std::unexpected(HostError::kernel(answer.error()));
  return EventAnswer{*answer, crud_job};
}

noun::slab::NounSlab Serf::finish_event(const EventAnswer& answer) {
  // An atom answer is fatal, and the message tells a crud answer from a plain poke.
  const Cell cell = expect_cell(answer.answer, answer.crud_job ? "serf: poke: crud +slam returned atom"
                                                               : "serf: poke: +slam returned atom");
  // Copied out first, the effects need no room on the stack when it is kept.
  noun::slab::NounSlab effects = noun::slab::NounSlab::of(cell.head());
  // The answer's tail is the new kernel core.
  keep_event(event_number->load() + 1, cell.tail());
  return effects;
}

void Serf::keep_event(uint64_t event, Noun core) {
  const vm::log::ScopedSpan traced(EVENT_UPDATE_SPAN);
  // Only OutOfMemory is handled: the earlier state is put back before rethrowing, and the event
  // number stays unchanged.
  const Leftovers before(*this);
  try {
    kernel = core;
    context.cache = vm::hamt::Hamt<Noun>::new_(context.stack);
    context.scry_stack = D(0);
    preserve_event_update_leftovers();
  } catch (const vm::mem::OutOfMemory&) {
    before.restore(*this);
    throw;
  }
  // Advanced only after the new state is preserved, so a reader never sees an event number whose
  // state is not kept.
  event_number->exchange(event);
}

void Serf::preserve_event_update_leftovers() {
  const vm::log::ScopedSpan traced(PRESERVE_SPAN);
  NockStack& stack = context.stack;
  std::optional<vm::word_log::WordLog> log;
  std::optional<NockStack::Mark> unkept;
  // A word log is kept only when the preserves might not fit, so that they can be undone.
  if (!surely_fits_preserved(stack)) unkept = stack.begin_undoable_cleanup(log.emplace());
  try {
    // Each structure that points into the frame is copied out before the frame is flipped; the
    // kernel goes last, just before the flip.
    vm::jets::warm::preserve(context.warm, stack);
    vm::hamt::preserve(context.test_jets, stack);
    vm::jets::hot::preserve(context.hot, stack);
    vm::hamt::preserve(context.cache, stack);
    vm::jets::cold::preserve(context.cold, stack);
    vm::mem::preserve(kernel, stack);
    stack.flip_top_frame(0);
  } catch (const vm::mem::OutOfMemory&) {
    // Without a log the frame cannot be put back: the rewind that follows
    // finds it in its cleanup phase, which ends the serf.
    if (unkept) stack.abandon_cleanup(*unkept);
    throw;
  }
  stack.end_undoable_cleanup();
}

// The kernel state is the core's slot 6.
vm::noun::Result<Noun> Serf::kernel_state() const { return kernel.raw_slot(D(6)); }

Atom Serf::now() {
  timespec clock{};
  clock_gettime(CLOCK_REALTIME, &clock);
  // A negative clock ends the serf.
  if (clock.tv_sec < 0) vm::panic("Time went backwards");
  const uint64_t millis = static_cast<uint64_t>(clock.tv_sec) * 1000 + static_cast<uint64_t>(clock.tv_nsec) / 1'000'000;
  // Dates never decrease: if the clock steps back, the last date is reused.
  last_now_ = std::max(last_now_, date_from_millis(millis));
  auto [atom, words] = vm::noun::IndirectAtom::new_zeroed(context.stack, 2);
  // The low word holds the fraction and the high word the seconds.
  words[0] = static_cast<uint64_t>(last_now_);
  words[1] = static_cast<uint64_t>(last_now_ >> 64);
  return atom;
}

}  // namespace nockhost::kernel::form
