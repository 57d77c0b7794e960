#pragma once
// The total orders on nouns that Hoon's maps and sets are built on:
//   dor, tree order: atoms before cells, atoms by value, cells by their heads
//        and, for equal heads, by their tails;
//   gor, mug order: by mug, ties by tree order;
//   mor, double-mug order: by the mug of the mug, ties by tree order.
// Each gives a loobean (0: a comes before b or equals it) and never fails on a
// pair of nouns.

#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::jets::sort {

// Sample: [a b], any nouns.
JetResult jet_dor(interpreter::Context& context, noun::Noun subject);
JetResult jet_gor(interpreter::Context& context, noun::Noun subject);
JetResult jet_mor(interpreter::Context& context, noun::Noun subject);

}  // namespace vm::jets::sort

namespace vm::jets::sort::util {

// Both may make equal parts of a and b shared (see unifying_equality), so
// their nouns must live on `stack`; gor caches the mugs it computes.
noun::Noun dor(mem::NockStack& stack, noun::Noun a, noun::Noun b);
noun::Noun gor(mem::NockStack& stack, noun::Noun a, noun::Noun b);

}  // namespace vm::jets::sort::util
