#pragma once
// The stand-in kernel: a small raw-Nock kernel that answers mining pokes the
// way tests and demos need, without the real miner kernel.
//
// Its jam is the noun [[1 C] 0]: booting runs [9 2 0 1], whose product is the
// kernel core C = [battery [counter 0]] (the kernel state, at axis 6 of C, is
// the counter). The battery holds three arms, each a formula that makes a
// gate [F [0 C]]:
//
//   axis 4   load: sample s gives the core [battery [s 0]]; %crash crashes
//   axis 22  peek: sample q gives [q counter]; %crash crashes
//   axis 23  poke: sample job, answers [effects [battery [+(counter) 0]]]
//
// A poke job is [event [%poke wire] eny 0 now cause], cause at job axis 63,
// and the cause is [mode [header [nonce [target pow_len]]]]. The wire must be
// [%miner 1 %candidate 0]; any other wire answers the effects
// [%wrong-wire wire]. The mode picks the answer:
//
//   %find        [[%mine-result [0 [nonce [%pow [header [cause [dig [target pow_len]]]]]]]] 0]
//   %miss        [[%mine-result [1 next]] 0]
//   %walk        %find when dig = pow_len, else %miss
//   %flip        no effects for an atom nonce, %find for a cell
//   %echo        [[%mine-result [1 cause]] 0]
//   %none        no effects (0)
//   %count       the new counter
//   %spin        counts to pow_len, one step per %bout hint (so a cancel is
//                seen at once), then %miss
//   %spin-hard   as %spin
//   %crash       crashes
//   %crash-hard  crashes
//   %end         the atom 0 in place of an answer: no event can be made of
//                it, so the serf thread that poked ends
//   %bad-root    5
//   %bad-first   [7 0]
//   %bad-poke    [%poke 0]
//   %bad-tag     [[%mine-resulT [1 0]] 0]
//   %bad-tail    [[%mine-result 0] 0]
//   %bad-found   [[%mine-result [0 7]] 0]
//   anything else crashes
//
// where dig is the head of the nonce (the nonce itself for an atom) and next
// the nonce with its head incremented (the nonce plus one for an atom). A crud
// job [event [0 %arvo 0] goof eny 0 now cause] (cause at job axis 127)
// answers no effects for %spin and %crash and crashes for every other mode.
// No answer depends on eny or now.

#include <cstdint>
#include <string_view>
#include <vector>

#include "vm/mem.h"
#include "vm/noun.h"

namespace kernels::standin {

// The noun [[1 C] 0] on the stack.
vm::noun::Noun kernel(vm::mem::NockStack& stack);

// Its jam bytes, as a file holds them.
std::vector<uint8_t> kernel_jam();

// A raw kernel [[1 core] 0] whose boot gives `core` unchanged.
vm::noun::Noun raw_kernel(vm::mem::NockStack& stack, vm::noun::Noun core);

// The arms of the stand-in, for kernels that reuse some of them (tests).
vm::noun::Noun load_arm(vm::mem::NockStack& stack);
vm::noun::Noun peek_arm(vm::mem::NockStack& stack);
vm::noun::Noun poke_arm(vm::mem::NockStack& stack);
// An arm whose gate runs `gate_formula` with the gate [formula [sample core]]
// as subject (sample at axis 6, the kernel core at axis 7).
vm::noun::Noun arm(vm::mem::NockStack& stack, vm::noun::Noun gate_formula);
// A battery [load [0 [peek poke]]] in the stand-in's layout.
vm::noun::Noun battery(vm::mem::NockStack& stack, vm::noun::Noun load, vm::noun::Noun peek,
                       vm::noun::Noun poke);

}  // namespace kernels::standin
