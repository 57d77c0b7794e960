#include "vm/jets/form.h"

#include "vm/interpreter.h"
#include "vm/jets/util.h"
#include "vm/ud.h"

namespace vm::jets::form {

JetResult jet_scow(interpreter::Context& context, noun::Noun subject) {
  const auto aura = jets::util::atom_at(subject, 12);
  if (!aura) return std::unexpected(aura.error());
  if (!aura->is_direct()) return std::unexpected(BAIL_EXIT);
  const auto atom = jets::util::atom_at(subject, 13);
  if (!atom) return std::unexpected(atom.error());
  return util::scow(context.stack, aura->as_noun().raw(), *atom);
}

}  // namespace vm::jets::form

namespace vm::jets::form::util {

JetResult scow(mem::NockStack& stack, uint64_t aura, noun::Atom atom) {
  if (aura != AURA_UD) return std::unexpected(JetErr::punt());
  return noun::tape(stack, ud::render(atom));
}

}  // namespace vm::jets::form::util
