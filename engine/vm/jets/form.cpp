/*
 * Jets scow: reads the aura and atom from the sample and renders only %ud natively, as a decimal
 * tape.
 */
#include "vm/jets/form.h"

#include "vm/context.h"
#include "vm/jets/util.h"
#include "vm/ud.h"

namespace vm::jets::form {

JetResult jet_scow(interpreter::Context& context, noun::Noun subject) {
  namespace as = jets::util::as;
  // Axes 12 and 13 are the head and tail of the sample at axis 6.
  const auto sample = jets::util::read<as::Direct, as::Atom>(subject, {12, 13});
  if (!sample) return std::unexpected(sample.error());
  const auto [aura, atom] = *sample;
  return util::scow(context.stack, aura, atom);
}

}  // namespace vm::jets::form

namespace vm::jets::form::util {

JetResult scow(mem::NockStack& stack, uint64_t aura, noun::Atom atom) {
  if (aura != AURA_UD) return std::unexpected(JetErr::punt());
  return noun::tape(stack, ud::render(atom));
}

}  // namespace vm::jets::form::util
