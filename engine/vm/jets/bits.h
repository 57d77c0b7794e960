#pragma once
// Jets of the standard library's bit-block arms, and `rep`, which other jets
// call natively. Malformed samples give BAIL_EXIT; bloqs above 46 and results
// past 2^47 - 64 bits (or beyond the stack's free space) give BAIL_FAIL.

#include "vm/jets.h"
#include "vm/jets/bits/util.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace vm::jets::bits {

// The low step blocks of each atom of `list`, laid end to end. BAIL_EXIT for a
// malformed bite or list, BAIL_FAIL past the bit limits.
JetResult rep(mem::NockStack& stack, noun::Noun bite, noun::Noun list);

JetResult jet_bex(interpreter::Context& context, noun::Noun subject);
JetResult jet_can(interpreter::Context& context, noun::Noun subject);
JetResult jet_cat(interpreter::Context& context, noun::Noun subject);
JetResult jet_cut(interpreter::Context& context, noun::Noun subject);
JetResult jet_end(interpreter::Context& context, noun::Noun subject);
JetResult jet_lsh(interpreter::Context& context, noun::Noun subject);
JetResult jet_met(interpreter::Context& context, noun::Noun subject);
JetResult jet_rap(interpreter::Context& context, noun::Noun subject);
JetResult jet_rep(interpreter::Context& context, noun::Noun subject);
JetResult jet_rev(interpreter::Context& context, noun::Noun subject);
JetResult jet_rip(interpreter::Context& context, noun::Noun subject);
JetResult jet_rsh(interpreter::Context& context, noun::Noun subject);
JetResult jet_sew(interpreter::Context& context, noun::Noun subject);
JetResult jet_xeb(interpreter::Context& context, noun::Noun subject);
JetResult jet_con(interpreter::Context& context, noun::Noun subject);
JetResult jet_dis(interpreter::Context& context, noun::Noun subject);
JetResult jet_mix(interpreter::Context& context, noun::Noun subject);

}  // namespace vm::jets::bits
