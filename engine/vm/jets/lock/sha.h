#pragma once
// The hashing arms of the standard library: SHA-256 of an atom (shax), of a
// given number of bytes (shay), SHA-512 of a given number of bytes (shal),
// salted SHA-256 (shas) and SHA-1 in the big-endian convention (sha1).
//
// Digests become atoms read little-endian (digest byte 0 least significant),
// except sha1's, which is read big-endian. A length-taking arm hashes exactly
// len bytes: msg's low len bytes, zero-extended when msg is shorter.

#include "vm/jets.h"

namespace vm::jets::lock::sha {

// Sample: the atom to hash.
JetResult jet_shax(interpreter::Context& context, noun::Noun subject);
// Sample: [len msg].
JetResult jet_shay(interpreter::Context& context, noun::Noun subject);
// Sample: [len msg].
JetResult jet_shal(interpreter::Context& context, noun::Noun subject);
// Sample: [salt msg].
JetResult jet_shas(interpreter::Context& context, noun::Noun subject);
// Sample: [len msg]; msg's len-byte big-endian form is hashed.
JetResult jet_sha1(interpreter::Context& context, noun::Noun subject);

}  // namespace vm::jets::lock::sha
