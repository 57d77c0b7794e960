/*
 * A tagged error value for host operations: each factory sets the kind and, where that kind
 * carries data, one payload field, leaving the others empty.
 */
#pragma once
// INTERIM: replaced by the data layer's HostError on merge.
#include <optional>
#include <string>

#include "vm/interpreter/error.h"
#include "vm/noun.h"

namespace nockhost::utils::error {

struct HostError {
  enum class Kind { IOError, Noun, InterpreterError, KernelError, SerfLoadError, Unknown, SerfMPSCError, OneshotChannelError };
  // The I/O error code is kept only as its decimal text.
  static HostError io_error(int code) { return {Kind::IOError, std::to_string(code), {}, {}, {}}; }
  static HostError noun(vm::noun::Error e) { return {Kind::Noun, "", e, {}, {}}; }
  static HostError interpreter(vm::interpreter::Error e) { return {Kind::InterpreterError, "", {}, e, {}}; }
  // The goof is optional, so a kernel error may carry no noun at all.
  static HostError kernel(std::optional<vm::noun::Noun> goof) { return {Kind::KernelError, "", {}, {}, goof}; }
  static HostError serf_load() { return {Kind::SerfLoadError, "", {}, {}, {}}; }
  static HostError unknown(std::string text) { return {Kind::Unknown, std::move(text), {}, {}, {}}; }
  static HostError serf_mpsc() { return {Kind::SerfMPSCError, "", {}, {}, {}}; }
  static HostError oneshot() { return {Kind::OneshotChannelError, "", {}, {}, {}}; }
  Kind kind;
  std::string text;
  std::optional<vm::noun::Error> noun_error;
  std::optional<vm::interpreter::Error> vm_error;
  std::optional<vm::noun::Noun> goof;
};
// Shows only the kind's enum index, not its text or payload; IOError prints as HostError(0),
// Unknown as HostError(5).
inline std::string debug_string(const HostError& e) { return "HostError(" + std::to_string(int(e.kind)) + ")"; }

}  // namespace nockhost::utils::error
