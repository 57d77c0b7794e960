/*
 * Both jets read the sample at axis 6 and hand it to serialization::jam or serialization::cue on
 * the context's stack. Only cue returns a failure of its own, and its decoder error is converted
 * with JetErr::fail.
 */
#include "vm/jets/serial.h"

#include "vm/context.h"
#include "vm/jets/util.h"
#include "vm/serialization.h"

namespace vm::jets::serial {

JetResult jet_jam(interpreter::Context& context, noun::Noun subject) {
  const auto sample = jets::util::read<jets::util::as::Noun>(subject, {6});
  if (!sample) return std::unexpected(sample.error());
  return serialization::jam(context.stack, std::get<0>(*sample));
}

JetResult jet_cue(interpreter::Context& context, noun::Noun subject) {
  const auto sample = jets::util::read<jets::util::as::Atom>(subject, {6});
  if (!sample) return std::unexpected(sample.error());
  auto noun = serialization::cue(context.stack, std::get<0>(*sample));
  if (!noun) return std::unexpected(JetErr::fail(noun.error()));
  return *noun;
}

}  // namespace vm::jets::serial
