#pragma once
// The AES-SIV arms of the standard library: encryption (en) and decryption
// (de) in the doors siva, sivb and sivc, which run AES-SIV with AES-128, -192
// and -256 (keys of 32, 48 and 64 bytes).
//
// The door's sample is [key ads]: subject axes 60 and 61. Every byte string
// handed to the cipher is the big-endian form of its atom: the key over its
// door's key size, the plaintext over its significant bytes, the ciphertext
// over len bytes, the IV over 16 bytes, and each associated-data item over 8
// bytes per 64-bit word (so 0x61 is the 8 bytes 0 0 0 0 0 0 0 0x61). Outputs
// are read back big-endian.
//
// en gives [iv len cipher]; de gives [0 plaintext]. Both decline (Punt) for a
// key longer than the door's size, for more than 126 associated-data items,
// and de for a ciphertext that does not authenticate.

#include "vm/jets.h"

namespace vm::jets::lock::aes {

// Sample: the plaintext atom.
JetResult jet_siva_en(interpreter::Context& context, noun::Noun subject);
JetResult jet_sivb_en(interpreter::Context& context, noun::Noun subject);
JetResult jet_sivc_en(interpreter::Context& context, noun::Noun subject);

// Sample: [iv len txt].
JetResult jet_siva_de(interpreter::Context& context, noun::Noun subject);
JetResult jet_sivb_de(interpreter::Context& context, noun::Noun subject);
JetResult jet_sivc_de(interpreter::Context& context, noun::Noun subject);

}  // namespace vm::jets::lock::aes
