#pragma once
// Checkpoints: everything needed to restart a kernel in the same state, taken
// off the serf's NockStack into a NounSlab so it can leave the serf thread.
//
// The slab's root is [kernel-state cold-state], where cold-state is the cold
// jet state as the triple [L1 L2 L3] of its three tries:
//
//   L1  battery -> paths   list of [battery paths], paths a list of path nouns
//   L2  root -> paths      list of [root paths]
//   L3  path -> chains     list of [path chains], each chain a list of
//                          [battery parent-axis], one per link
//
// Every list is written by prepending while walking, so it holds the reverse
// of the walk order; reading prepends again and restores every stored list
// and chain to the order it had. A snapshot boot reads the same form.

#include <cstdint>
#include <string>

#include "nockhost/noun/slab.h"
#include "vm/jets/cold.h"
#include "vm/mem.h"
#include "vm_crypto/blake3.h"

namespace nockhost::app::save {

using KernelHash = vm_crypto::blake3::Digest;

struct SaveableCheckpoint {
  // Root [kernel-state cold-state].
  static SaveableCheckpoint new_(vm::mem::NockStack& stack, const KernelHash& kernel_hash,
                                 uint64_t event_number, vm::noun::Noun kernel_state,
                                 const vm::jets::cold::Cold& cold);

  noun::slab::NounSlab state;
  KernelHash kernel_hash;
  uint64_t event_number;
};

// The cold-state triple [L1 L2 L3] in the stack's current frame.
vm::noun::Noun cold_state_noun(vm::mem::NockStack& stack, const vm::jets::cold::Cold& cold);

// The cold state a cold-state triple describes, in the stack's current frame.
// Fatal "Could not load cold state from snapshot" for a malformed triple and
// "Improper list terminator: " for a list ending in an atom other than 0.
vm::jets::cold::Cold cold_from_noun(vm::mem::NockStack& stack, vm::noun::Noun cold_state);

}  // namespace nockhost::app::save
