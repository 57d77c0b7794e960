#pragma once
// The Ed25519 arms of the standard library: public key of a seed (puck), the
// X25519 shared secret of a public key and a seed (shar), signing (sign) and
// verification (veri).
//
// Keys and seeds are atoms of at most 32 bytes, signatures of at most 64,
// read little-endian and zero-extended. Keys and secrets come back read
// little-endian; a signature from sign comes back read big-endian, while veri
// reads its signature little-endian.

#include "vm/jets.h"

namespace vm::jets::lock::ed {

// Sample: the seed.
JetResult jet_puck(interpreter::Context& context, noun::Noun subject);
// Sample: [public-key seed]; 0 when the key is not a point, Punt when it is
// longer than 32 bytes.
JetResult jet_shar(interpreter::Context& context, noun::Noun subject);
// Sample: [message seed].
JetResult jet_sign(interpreter::Context& context, noun::Noun subject);
// Sample: [signature message public-key]; the loobean of validity.
JetResult jet_veri(interpreter::Context& context, noun::Noun subject);

}  // namespace vm::jets::lock::ed
