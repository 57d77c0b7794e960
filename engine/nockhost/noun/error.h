#pragma once
// The kernel host's failures: one HostError, a kind out of 32 and the payload
// that kind carries. Each error has a display text, one line for people and
// logs, and a debug form that shows its structure, as in KernelError(None) or
// Noun(NounError(NotCell)).
//
// Errors are plain values that move between threads inside replies. A noun an
// error carries (the kernel's crash noun, an interpreter error's trace) is a
// NounSlab copy, never a word on the serf's NockStack: the stack may be gone,
// or reused, by the time another thread renders the error.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "nockhost/noun/slab.h"
#include "vm/debug.h"
#include "vm/interpreter/error.h"
#include "vm/noun.h"
#include "vm/trace.h"

namespace nockhost::noun::error {

using vm::debug::Debug;

// Where a byte string stops being UTF-8: the length of the valid prefix, and
// the length of the bad sequence, or none when the bytes end inside a sequence.
struct Utf8Error {
  uint64_t valid_up_to;
  std::optional<uint8_t> error_len;
};
// The first UTF-8 error in `bytes`; none when they are valid.
std::optional<Utf8Error> check_utf8(std::span<const uint8_t> bytes);

// Bytes that were to become a text, and why they did not.
struct FromUtf8Error {
  std::vector<uint8_t> bytes;
  Utf8Error error;
};

// An operating-system input/output error.
using IoError = vm::trace::IoError;

// An owned error from elsewhere, with the chain of its causes.
struct GeneralError {
  std::string message;
  std::vector<std::string> causes;
};

// A task that was cancelled or panicked.
struct JoinError {
  enum class Kind : uint8_t { Cancelled, Panicked };
  uint64_t task_id;
  Kind kind;
  std::optional<std::string> panic_message;
};

// A failure of the compact byte serialisation, decoding or encoding.
struct CodecError {
  std::string message;
};

struct NounError {
  vm::noun::Error error;
};

// An interpreter failure, its noun copied out of the serf's stack.
class VmError {
 public:
  explicit VmError(const vm::interpreter::Error& error);
  // The failure again, its noun in the slab.
  vm::interpreter::Error error() const;

 private:
  vm::interpreter::Error::Kind kind_;
  vm::interpreter::Mote mote_;
  std::shared_ptr<slab::NounSlab> noun_;
};

// The one kind of conversion failure: a value too big for its target.
struct ConversionError {
  std::string too_big;
};

struct QueueFull {
  std::vector<uint8_t> item;
  std::string base;  // the queue's directory
};
using QueueSendError = std::variant<IoError, QueueFull>;
struct QueueErrorWrapper {
  QueueSendError error;
};
// An empty queue (no I/O error) or an I/O error.
struct QueueRecvError {
  std::optional<IoError> io;
};

// A general error or a conversion's text.
using UnknownOrConversionError = std::variant<GeneralError, std::string>;

// The kernel's crash noun, when it left one.
struct KernelNoun {
  std::shared_ptr<slab::NounSlab> noun;
};

class HostError {
 public:
  // In this order; the comment gives the payload type where there is one.
  enum class Kind : uint8_t {
    External,             // UnknownOrConversionError
    MutexError,
    InvalidKernelInput,
    UnknownEffect,
    IOError,              // IoError
    Noun,                 // NounError
    InterpreterError,     // VmError
    KernelError,          // KernelNoun
    Utf8FromError,        // FromUtf8Error
    Utf8Error,            // Utf8Error
    NewtError,
    Newt,                 // GeneralError
    BootError,
    SerfLoadError,
    WorkBail,
    PeekBail,
    WorkSwap,
    TankError,
    PlayBail,
    QueueRecv,            // QueueRecvError
    SaveError,            // std::string
    IntError,
    JoinError,            // JoinError
    DecodeError,          // CodecError
    EncodeError,          // CodecError
    StateJamFormatError,
    Unknown,              // std::string
    ConversionError,      // ConversionError
    UnknownError,         // GeneralError
    QueueError,           // QueueErrorWrapper
    SerfMPSCError,
    OneshotChannelError,
  };
  using Payload = std::variant<std::monostate, UnknownOrConversionError, IoError, NounError, VmError,
                               KernelNoun, FromUtf8Error, error::Utf8Error, GeneralError,
                               QueueRecvError, std::string, error::JoinError, CodecError,
                               error::ConversionError, QueueErrorWrapper>;

  // A kind with the payload its comment names (none for the others).
  explicit HostError(Kind kind, Payload payload = std::monostate{});
  // The conversions the host relies on, each wrapping its source unchanged.
  HostError(const vm::interpreter::Error& error);  // NOLINT: InterpreterError
  HostError(vm::noun::Error error);                // NOLINT: Noun
  HostError(error::Utf8Error error);               // NOLINT: Utf8Error
  HostError(IoError error);                        // NOLINT: IOError
  // A kernel crash, its noun (if any) copied into a slab.
  static HostError kernel(std::optional<vm::noun::Noun> noun);
  static HostError unknown(std::string text) { return HostError(Kind::Unknown, std::move(text)); }

  Kind kind() const { return kind_; }
  const Payload& payload() const { return payload_; }

  std::string display() const;
  std::string debug(bool alternate = false) const;

 private:
  Kind kind_;
  Payload payload_;
};

// "KernelError", "IOError", ...
std::string_view kind_name(HostError::Kind kind);

// Display texts of the payload types.
std::string display(const error::Utf8Error& error);
std::string display(const IoError& error);
std::string display(const NounError& error);
std::string display(const VmError& error);
std::string display(const error::ConversionError& error);
std::string display(const QueueSendError& error);
std::string display(const QueueErrorWrapper& error);
std::string display(const error::JoinError& error);

// Debug forms of the payload types.
Debug debug(const error::Utf8Error& error);
Debug debug(const FromUtf8Error& error);
Debug debug(const IoError& error);
Debug debug(const GeneralError& error);
Debug debug(const error::JoinError& error);
Debug debug(const CodecError& error);
Debug debug(const NounError& error);
Debug debug(const VmError& error);
Debug debug(const error::ConversionError& error);
Debug debug(const QueueSendError& error);
Debug debug(const QueueErrorWrapper& error);
Debug debug(const QueueRecvError& error);
Debug debug(const UnknownOrConversionError& error);
Debug debug(const KernelNoun& noun);

}  // namespace nockhost::noun::error
