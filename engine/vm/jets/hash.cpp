/*
 * Jets mug: hashes the sample at axis 6 with mug_u32 and returns the hash as a direct atom.
 */
#include "vm/jets/hash.h"

#include "vm/context.h"
#include "vm/jets/util.h"
#include "vm/mug.h"

namespace vm::jets::hash {

JetResult jet_mug(interpreter::Context& context, noun::Noun subject) {
  const auto sample = util::slot(subject, 6);
  if (!sample) return std::unexpected(sample.error());
  return noun::D(mug::mug_u32(context.stack, *sample));
}

}  // namespace vm::jets::hash
