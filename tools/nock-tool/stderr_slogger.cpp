/*
 * Writes each slogged tank and each flogged cord as one line on standard error. slog renders the
 * tank with the host's renderer within the limit; when the renderer refuses, it writes a reason
 * prefixed with "nock-tool: slog: " instead.
 */
#include "stderr_slogger.h"

#include <cstdio>
#include <string>
#include <variant>

#include "nockhost/utils/slogger.h"
#include "vm/trace.h"

namespace nock_tool {
namespace {

using nockhost::noun::error::HostError;
using vm::noun::Noun;

// What is wrong with a tank the renderer refused, in nock-tool's words.
std::string refusal(const HostError& error) {
  switch (error.kind()) {
    case HostError::Kind::ConversionError:
      return std::get<nockhost::noun::error::ConversionError>(error.payload()).too_big;
    case HostError::Kind::InterpreterError: return "tape does not end in ~";
    case HostError::Kind::Unknown:
      // An Unknown error whose text is exactly "Bad tape" is reported as a bad tape; any other
      // Unknown text, and any kind not listed, as a bad tank.
      return std::get<std::string>(error.payload()) == "Bad tape" ? "bad tape" : "bad tank";
    default: return "bad tank";
  }
}

void write_line(std::string line) {
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void StderrSlogger::slog(vm::mem::NockStack&, uint64_t, Noun tank) {
  std::string text;
  const auto rendered = nockhost::utils::slogger::render_tank(tank, text, limit_);
  write_line(rendered ? std::move(text) : "nock-tool: slog: " + refusal(rendered.error()));
}

void StderrSlogger::flog(vm::mem::NockStack&, Noun cord) {
  // A cell has no text to print, so it is dropped silently.
  if (!cord.is_atom()) return;
  uint64_t scratch;
  write_line(std::string(vm::trace::significant_bytes(cord.as_atom_unchecked(), scratch)));
}

}  // namespace nock_tool
