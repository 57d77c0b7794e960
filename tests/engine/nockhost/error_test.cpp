/*
 * Tests HostError's two text forms, the plain display and the nested debug form, across its kinds,
 * as well as the UTF-8 checker that produces a Utf8Error. Each case builds an error from a kind
 * and a payload and compares both strings. A kernel error must keep its noun after the stack that
 * built it is gone, and debug(true) prints over several lines with four-space indents and trailing
 * commas.
 */
#include "nockhost/noun/error.h"

#include <gtest/gtest.h>

namespace nockhost::noun::error {
namespace {

using Kind = HostError::Kind;

// Views the text's bytes without copying, so the span is valid only while the text lives.
std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(HostError, DisplayAndDebugForms) {
  vm::mem::NockStack stack(1 << 16, 0);
  // The pair that the kernel and interpreter cases print as [1, 2].
  const vm::noun::Noun pair = vm::noun::Cell::new_(stack, vm::noun::D(1), vm::noun::D(2));
  // Debug mirrors how the variants nest, for example Noun(NounError(NotCell)); for the kernel,
  // queue and external kinds the payload shows only in debug, while display stays a fixed phrase.
  const struct {
    HostError error;
    std::string display;
    std::string debug;
  } cases[] = {
      {HostError(vm::noun::Error::NotCell), "Host NounError: Noun Error: not a cell", "Noun(NounError(NotCell))"},
      {HostError(Kind::ConversionError, ConversionError{"x"}), "conversion error: conversion error: x",
       "ConversionError(TooBig(\"x\"))"},
      {HostError::unknown("Serf stopping"), "unknown error: Serf stopping", "Unknown(\"Serf stopping\")"},
      {HostError::kernel(std::nullopt), "kernel error", "KernelError(None)"},
      {HostError::kernel(pair), "kernel error", "KernelError(Some([1, 2]))"},
      {HostError(Kind::QueueError, QueueErrorWrapper{QueueFull{{1, 2}, "/q"}}), "queue",
       "QueueError(QueueErrorWrapper(QueueFull { item: [1, 2], base: \"/q\" }))"},
      {HostError(Kind::External, UnknownOrConversionError{std::string("big")}), "external",
       "External(ConversionError(\"big\"))"},
      {HostError(Kind::IntError), "try from int error: out of range integral type conversion attempted",
       "IntError(TryFromIntError(()))"},
      {HostError(Kind::OneshotChannelError), "oneshot channel error", "OneshotChannelError(RecvError(()))"},
      {HostError(Kind::MutexError), "mutex error", "MutexError"},
      {HostError(Kind::SerfMPSCError), "Serf MPSC error", "SerfMPSCError"},
      {HostError(Kind::StateJamFormatError), "state jam format error: the state jam file format is not recognized",
       "StateJamFormatError"},
      {HostError(IoError{2, "No such file or directory"}), "io error: No such file or directory (os error 2)",
       "IOError(Os { code: 2, message: \"No such file or directory\" })"},
      {HostError(vm::interpreter::Error::deterministic(vm::interpreter::Mote::Exit, pair)),
       "VM Error: Deterministic(Exit, [1, 2])", "InterpreterError(VmError(Deterministic(Exit, [1, 2])))"},
      {HostError(Kind::SaveError, std::string("disk")), "save error: disk", "SaveError(\"disk\")"},
      {HostError(Kind::JoinError, JoinError{7, JoinError::Kind::Cancelled, std::nullopt}),
       "join error: task 7 was cancelled", "JoinError(JoinError::Cancelled(Id(7)))"},
      {HostError(Kind::QueueRecv, QueueRecvError{}), "queue error", "QueueRecv(QueueEmpty)"},
      {HostError(Kind::Utf8FromError, FromUtf8Error{{0x61, 0xff}, {1, 1}}),
       "invalid utf-8 sequence of 1 bytes from index 1",
       "Utf8FromError(FromUtf8Error { bytes: [97, 255], error: Utf8Error { valid_up_to: 1, error_len: Some(1) } })"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

TEST(HostError, KernelNounOutlivesTheStack) {
  // Starts as another kind, so the assignment below has to replace both kind and payload.
  HostError error(Kind::MutexError);
  {
    vm::mem::NockStack stack(1 << 16, 0);
    // The noun is built on a stack that is freed when this scope ends, so the later debug call
    // shows that the error holds the noun in storage of its own.
    error = HostError::kernel(vm::noun::Cell::new_(stack, vm::noun::D(3), vm::noun::D(4)));
  }
  EXPECT_EQ(error.debug(), "KernelError(Some([3, 4]))");
}

TEST(HostError, MultiLineDebugForm) {
  // Each nesting level adds four spaces of indent, each field ends with a comma, and each closing
  // parenthesis sits on its own line.
  EXPECT_EQ(HostError(vm::noun::Error::NotCell).debug(true), "Noun(\n    NounError(\n        NotCell,\n    ),\n)");
  // Utf8Error renders as a struct with named fields; a missing error_len prints as None.
  EXPECT_EQ(debug(Utf8Error{0, std::nullopt}).render(true),
            "Utf8Error {\n    valid_up_to: 0,\n    error_len: None,\n}");
}

TEST(Utf8, FirstErrorAndItsText) {
  // check_utf8 reports the first error only: valid_up_to is the index of the first bad byte, and
  // error_len is the length of the bad prefix, or nothing when the input ends inside a sequence.
  const struct {
    std::string_view bytes;
    std::optional<Utf8Error> error;
    std::string display;
  } cases[] = {
      {"abc", std::nullopt, ""},
      {"\xc3\xa9t\xc3\xa9", std::nullopt, ""},
      {"ab\xffz", Utf8Error{2, 1}, "invalid utf-8 sequence of 1 bytes from index 2"},
      {"a\xe2\x82z", Utf8Error{1, 2}, "invalid utf-8 sequence of 2 bytes from index 1"},
      {"a\xe2\x82", Utf8Error{1, std::nullopt}, "incomplete utf-8 byte sequence from index 1"},
      {"\xed\xa0\x80", Utf8Error{0, 1}, "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xc0\x80", Utf8Error{0, 1}, "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& c : cases) {
    const auto error = check_utf8(bytes_of(c.bytes));
    ASSERT_EQ(error.has_value(), c.error.has_value()) << c.bytes;
    if (!error) continue;
    EXPECT_EQ(error->valid_up_to, c.error->valid_up_to);
    EXPECT_EQ(error->error_len, c.error->error_len);
    // Wrapped in HostError, the error displays its error_len as the byte count and valid_up_to as
    // the index; an error with no length displays as incomplete.
    EXPECT_EQ(HostError(*error).display(), c.display);
  }
}

}  // namespace
}  // namespace nockhost::noun::error
