#include "vm/jets/sort.h"

#include <tuple>
#include <utility>
#include <vector>

#include "vm/context.h"
#include "vm/jets/math.h"
#include "vm/jets/util.h"
#include "vm/mug.h"
#include "vm/unifying_equality.h"

namespace vm::jets::sort {
namespace {

using jets::util::read;
using noun::Cell;
using noun::D;
using noun::loobean;
using noun::Noun;
namespace as = jets::util::as;
namespace axis = jets::util::axis;

bool equal(mem::NockStack& stack, Noun a, Noun b) {
  return unifying_equality::unifying_equality(stack, &a, &b);
}

template <Noun (*Order)(mem::NockStack&, Noun, Noun)>
JetResult order(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Noun, as::Noun>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [a, b] = *sample;
  return Order(context.stack, a, b);
}

// gor with each mug replaced by the mug of that mug as an atom.
Noun mor(mem::NockStack& stack, Noun a, Noun b) {
  const uint32_t c = mug::calc_atom_mug_u32(D(mug::mug_u32(stack, a)));
  const uint32_t d = mug::calc_atom_mug_u32(D(mug::mug_u32(stack, b)));
  return c == d ? util::dor(stack, a, b) : loobean(c < d);
}

}  // namespace

JetResult jet_dor(interpreter::Context& context, Noun subject) { return order<util::dor>(context, subject); }
JetResult jet_gor(interpreter::Context& context, Noun subject) { return order<util::gor>(context, subject); }
JetResult jet_mor(interpreter::Context& context, Noun subject) { return order<mor>(context, subject); }

}  // namespace vm::jets::sort

namespace vm::jets::sort::util {

// The order is decided at the first place, heads before tails, where the two
// nouns differ, so one walk over both finds it; comparing whole subtrees at
// every level instead would cost time quadratic in the depth.
Noun dor(mem::NockStack& stack, Noun a, Noun b) {
  std::vector<std::pair<Noun, Noun>> tails;
  for (;;) {
    // One noun on both sides is equal to itself however large it is.
    if (!a.is_same(b)) {
      if (a.is_atom() != b.is_atom()) return loobean(a.is_atom());
      if (a.is_cell()) {
        const Cell x = a.as_cell_unchecked();
        const Cell y = b.as_cell_unchecked();
        tails.emplace_back(x.tail(), y.tail());
        a = x.head();
        b = y.head();
        continue;
      }
      if (!equal(stack, a, b)) {
        return loobean(math::util::lth_b(stack, a.as_atom_unchecked(), b.as_atom_unchecked()));
      }
    }
    if (tails.empty()) return D(0);
    std::tie(a, b) = tails.back();
    tails.pop_back();
  }
}

Noun gor(mem::NockStack& stack, Noun a, Noun b) {
  const uint32_t c = mug::mug_u32(stack, a);
  const uint32_t d = mug::mug_u32(stack, b);
  return c == d ? dor(stack, a, b) : loobean(c < d);
}

}  // namespace vm::jets::sort::util
