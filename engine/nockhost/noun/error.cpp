/*
 * Gives each HostError kind a name and a display text through a table that is indexed by the
 * kind's numeric value. It also renders errors two ways: display builds a human-readable message,
 * and debug builds a nested Debug tree. Both look up the kind's row and then visit the payload
 * variant, calling the per-type display and debug overloads defined at the end. Interpreter errors
 * and kernel nouns are kept in shared slabs, so the interpreter error can be rebuilt on demand.
 * check_utf8 produces the Utf8Error payload.
 */
#include "nockhost/noun/error.h"

#include <array>

#include "vm/utf8.h"

namespace nockhost::noun::error {
namespace {

using Kind = HostError::Kind;

// name feeds debug. text feeds display, where an empty text or one ending in ": " means the
// payload's own text is appended.
struct KindRow {
  Kind kind;
  std::string_view name;
  std::string_view text;  // the display text, or its prefix where a payload follows
};

// Each kind's row must sit at the index equal to that kind's value, because row() indexes the
// table directly.
constexpr std::array<KindRow, 32> KINDS{{
    {Kind::External, "External", "external"},
    {Kind::MutexError, "MutexError", "mutex error"},
    {Kind::InvalidKernelInput, "InvalidKernelInput", "invalid kernel input"},
    {Kind::UnknownEffect, "UnknownEffect", "unknown effect"},
    {Kind::IOError, "IOError", "io error: "},
    {Kind::Noun, "Noun", "Host NounError: "},
    {Kind::InterpreterError, "InterpreterError", ""},
    {Kind::KernelError, "KernelError", "kernel error"},
    {Kind::Utf8FromError, "Utf8FromError", ""},
    {Kind::Utf8Error, "Utf8Error", ""},
    {Kind::NewtError, "NewtError", "newt error"},
    {Kind::Newt, "Newt", "newt"},
    {Kind::BootError, "BootError", "boot error"},
    {Kind::SerfLoadError, "SerfLoadError", "Serf load error"},
    {Kind::WorkBail, "WorkBail", "work bail"},
    {Kind::PeekBail, "PeekBail", "peek bail"},
    {Kind::WorkSwap, "WorkSwap", "work swap"},
    {Kind::TankError, "TankError", "tank error"},
    {Kind::PlayBail, "PlayBail", "play bail"},
    {Kind::QueueRecv, "QueueRecv", "queue error"},
    {Kind::SaveError, "SaveError", "save error: "},
    {Kind::IntError, "IntError", "try from int error: out of range integral type conversion attempted"},
    {Kind::JoinError, "JoinError", "join error: "},
    {Kind::DecodeError, "DecodeError", "decode error"},
    {Kind::EncodeError, "EncodeError", "encode error"},
    {Kind::StateJamFormatError, "StateJamFormatError", "state jam format error: the state jam file format is not recognized"},
    {Kind::Unknown, "Unknown", "unknown error: "},
    {Kind::ConversionError, "ConversionError", "conversion error: "},
    {Kind::UnknownError, "UnknownError", "unknown error"},
    {Kind::QueueError, "QueueError", "queue"},
    {Kind::SerfMPSCError, "SerfMPSCError", "Serf MPSC error"},
    {Kind::OneshotChannelError, "OneshotChannelError", "oneshot channel error"},
}};

// Rows are looked up by position.
constexpr bool rows_in_kind_order() {
  // If any row is out of place relative to its kind's value, the static_assert below fails at
  // compile time.
  for (size_t i = 0; i < KINDS.size(); ++i) {
    if (static_cast<size_t>(KINDS[i].kind) != i) return false;
  }
  return true;
}
static_assert(rows_in_kind_order());

// Direct indexing with no bounds check; it is correct only because rows_in_kind_order holds.
const KindRow& row(Kind kind) { return KINDS[static_cast<size_t>(kind)]; }

std::string slab_noun_text(const std::shared_ptr<slab::NounSlab>& slab) {
  return vm::noun::debug_string(slab->root());
}

// The noun is copied into a slab held by shared_ptr. Copying an error that holds it then shares
// the one slab.
std::shared_ptr<slab::NounSlab> copied(vm::noun::Noun noun) {
  return std::make_shared<slab::NounSlab>(slab::NounSlab::of(noun));
}

}  // namespace

// Walks the bytes one sequence at a time and reports the first bad sequence by its start index. An
// ill-formed sequence reports its length, while a cut-short one reports no length. Empty input has
// no sequences and yields nullopt.
std::optional<Utf8Error> check_utf8(std::span<const uint8_t> bytes) {
  for (uint64_t at = 0; at < bytes.size();) {
    const vm::utf8::Sequence sequence = vm::utf8::sequence_at(bytes, at);
    switch (sequence.form) {
      case vm::utf8::Sequence::Form::WellFormed: at += sequence.length; break;
      case vm::utf8::Sequence::Form::IllFormed: return Utf8Error{at, sequence.length};
      case vm::utf8::Sequence::Form::CutShort: return Utf8Error{at, std::nullopt};
    }
  }
  return std::nullopt;
}

// Keeps the kind and mote by value, and keeps the noun as a slab copy.
VmError::VmError(const vm::interpreter::Error& error)
    : kind_(error.kind()), mote_(error.mote()), noun_(copied(error.noun())) {}

// Rebuilds an interpreter Error from the stored parts on each call, pointing at the slab's root.
vm::interpreter::Error VmError::error() const {
  using vm::interpreter::Error;
  const vm::noun::Noun noun = noun_->root();
  switch (kind_) {
    case Error::Kind::ScryBlocked: return Error::scry_blocked(noun);
    case Error::Kind::ScryCrashed: return Error::scry_crashed(noun);
    case Error::Kind::Deterministic: return Error::deterministic(mote_, noun);
    case Error::Kind::NonDeterministic: return Error::non_deterministic(mote_, noun);
  }
  // Reached only for a kind outside the four cases; it falls back to a deterministic error.
  return Error::deterministic(mote_, noun);
}

// Each converting constructor below picks the kind from the payload's type.
HostError::HostError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}
HostError::HostError(const vm::interpreter::Error& error)
    : HostError(Kind::InterpreterError, VmError(error)) {}
HostError::HostError(vm::noun::Error error) : HostError(Kind::Noun, NounError{error}) {}
HostError::HostError(error::Utf8Error error) : HostError(Kind::Utf8Error, error) {}
HostError::HostError(IoError error) : HostError(Kind::IOError, std::move(error)) {}

// With no noun, the slab pointer is null; debug then prints None.
HostError HostError::kernel(std::optional<vm::noun::Noun> noun) {
  return HostError(Kind::KernelError, KernelNoun{noun ? copied(*noun) : nullptr});
}

std::string_view kind_name(HostError::Kind kind) { return row(kind).name; }

// A kind whose text is empty or ends in ": " is followed by its payload's text.
std::string HostError::display() const {
  // For example, KernelError's text "kernel error" returns as is and its payload is ignored.
  // IOError's "io error: " gets the IoError text appended, such as "io error: x (os error 2)" for
  // message "x" and code 2.
  const std::string_view text = row(kind_).text;
  if (!text.empty() && !text.ends_with(": ")) return std::string(text);
  return std::string(text) + std::visit(
                                 [](const auto& payload) -> std::string {
                                   using T = std::decay_t<decltype(payload)>;
                                   if constexpr (std::is_same_v<T, std::string>) {
                                     return payload;
                                   } else if constexpr (std::is_same_v<T, FromUtf8Error>) {
                                     // Only the inner Utf8Error is shown, not the bytes.
                                     return error::display(payload.error);
                                   } else if constexpr (requires { error::display(payload); }) {
                                     return error::display(payload);
                                   } else {
                                     // Payloads with no display overload add nothing, leaving just
                                     // the kind's prefix.
                                     return "";
                                   }
                                 },
                                 payload_);
}

std::string HostError::debug(bool alternate) const {
  // The result is the kind name, wrapped around the payload's Debug form when there is one.
  const std::string name(kind_name(kind_));
  const Debug inner = std::visit(
      [&](const auto& payload) -> Debug {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          // For an empty payload, only these two kinds get a fixed inner tuple; every other kind
          // gets an empty leaf.
          if (kind_ == Kind::IntError) return Debug::tuple("TryFromIntError", {Debug::leaf("()")});
          if (kind_ == Kind::OneshotChannelError) return Debug::tuple("RecvError", {Debug::leaf("()")});
          return Debug::leaf("");
        } else if constexpr (std::is_same_v<T, std::string>) {
          return Debug::quoted(payload);
        } else {
          return error::debug(payload);
        }
      },
      payload_);
  // An empty leaf means the bare kind name, e.g. "MutexError" when its payload is monostate.
  if (inner.shape == Debug::Shape::Leaf && inner.name.empty()) return name;
  return Debug::tuple(name, {inner}).render(alternate);
}

std::string display(const error::Utf8Error& error) {
  // A known length means an ill-formed sequence. Without one, the input ended inside a sequence,
  // e.g. valid_up_to 2 gives "incomplete utf-8 byte sequence from index 2".
  if (error.error_len) {
    return "invalid utf-8 sequence of " + std::to_string(*error.error_len) + " bytes from index " +
           std::to_string(error.valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(error.valid_up_to);
}
std::string display(const IoError& error) {
  // An os_code of 0 means there is no OS error, so the message stands alone.
  if (error.os_code == 0) return error.message;
  return error.message + " (os error " + std::to_string(error.os_code) + ")";
}
std::string display(const NounError& error) {
  return "Noun Error: " + std::string(vm::noun::error_text(error.error));
}
std::string display(const VmError& error) {
  return "VM Error: " + vm::interpreter::debug_string(error.error());
}
std::string display(const error::ConversionError& error) { return "conversion error: " + error.too_big; }
std::string display(const QueueSendError& error) {
  if (const auto* io = std::get_if<IoError>(&error)) return "io error: " + display(*io);
  const auto& full = std::get<QueueFull>(error);
  // Takes the quoted text out of the leaf's name, so the queue's base comes out in quotes inside
  // the sentence.
  return "the queue `" + Debug::quoted(full.base).name + "` is full";
}
std::string display(const QueueErrorWrapper& error) { return "queue error: " + display(error.error); }
std::string display(const error::JoinError& error) {
  const std::string task = "task " + std::to_string(error.task_id);
  if (error.kind == error::JoinError::Kind::Cancelled) return task + " was cancelled";
  // A panic without a message is told apart from one with a message.
  if (!error.panic_message) return task + " panicked";
  return task + " panicked with message " + Debug::quoted(*error.panic_message).name;
}

Debug debug(const error::Utf8Error& error) {
  // An error length is shown as Some(n), or None when the input was cut short.
  const Debug length = error.error_len
                           ? Debug::tuple("Some", {Debug::leaf(std::to_string(*error.error_len))})
                           : Debug::leaf("None");
  return Debug::record("Utf8Error", {{"valid_up_to", Debug::leaf(std::to_string(error.valid_up_to))},
                                     {"error_len", length}});
}
Debug debug(const FromUtf8Error& error) {
  return Debug::record("FromUtf8Error", {{"bytes", Debug::bytes(error.bytes)}, {"error", debug(error.error)}});
}
Debug debug(const IoError& error) { return Debug::leaf(vm::trace::debug_string(error)); }
Debug debug(const GeneralError& error) {
  std::string text = error.message;
  // Causes are numbered from 0, one per line and indented by four spaces, after a "Caused by:"
  // header.
  if (!error.causes.empty()) text += "\n\nCaused by:";
  for (size_t i = 0; i < error.causes.size(); ++i) {
    text += "\n    " + std::to_string(i) + ": " + error.causes[i];
  }
  return Debug::leaf(text);
}
Debug debug(const error::JoinError& error) {
  const Debug id = Debug::tuple("Id", {Debug::leaf(std::to_string(error.task_id))});
  if (error.kind == error::JoinError::Kind::Cancelled) return Debug::tuple("JoinError::Cancelled", {id});
  // A panic without a message is shown with an empty quoted string, so the Panic form always has
  // two fields.
  return Debug::tuple("JoinError::Panic", {id, Debug::quoted(error.panic_message.value_or(""))});
}
Debug debug(const CodecError& error) { return Debug::tuple("Custom", {Debug::quoted(error.message)}); }
Debug debug(const NounError& error) {
  return Debug::tuple("NounError", {Debug::leaf(std::string(vm::noun::error_name(error.error)))});
}
Debug debug(const VmError& error) {
  return Debug::tuple("VmError", {Debug::leaf(vm::interpreter::debug_string(error.error()))});
}
Debug debug(const error::ConversionError& error) {
  return Debug::tuple("TooBig", {Debug::quoted(error.too_big)});
}
Debug debug(const QueueSendError& error) {
  if (const auto* io = std::get_if<IoError>(&error)) return Debug::tuple("Io", {debug(*io)});
  const auto& full = std::get<QueueFull>(error);
  return Debug::record("QueueFull", {{"item", Debug::bytes(full.item)}, {"base", Debug::quoted(full.base)}});
}
Debug debug(const QueueErrorWrapper& error) { return Debug::tuple("QueueErrorWrapper", {debug(error.error)}); }
Debug debug(const QueueRecvError& error) {
  // With no io error, the receive failed because the queue was empty.
  if (!error.io) return Debug::leaf("QueueEmpty");
  return Debug::tuple("Io", {debug(*error.io)});
}
Debug debug(const UnknownOrConversionError& error) {
  if (const auto* general = std::get_if<GeneralError>(&error)) {
    return Debug::tuple("UnknownError", {debug(*general)});
  }
  return Debug::tuple("ConversionError", {Debug::quoted(std::get<std::string>(error))});
}
Debug debug(const KernelNoun& noun) {
  // A null slab is the kernel error made without a noun.
  if (!noun.noun) return Debug::leaf("None");
  return Debug::tuple("Some", {Debug::leaf(slab_noun_text(noun.noun))});
}

}  // namespace nockhost::noun::error
