#pragma once
// Samples of the table jets: challenge lists, marys of given words, the
// sample [table chals rest], and the rows of a jet's [header mary] product.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/prover_jets/jets/prover_jet_fixture.h"
#include "prover_jets/form/poly.h"
#include "prover_jets/hand/convert.h"
#include "prover_jets/jets/table_utils.h"
#include "vm/jets/util.h"

namespace prover_jets::testing {

using form::poly::Felt;

class TableFixture : public ProverJetFixture {
 protected:
  // The list of the challenges' words, three per Felt.
  vm::noun::Noun chal_list(std::span<const Felt> chals) {
    std::vector<vm::noun::Noun> items;
    for (const Felt& f : chals) {
      for (size_t k = 0; k < 3; ++k) items.push_back(word(f[k].value));
    }
    return list(items);
  }
  // Extension challenges: alf at table_utils::ALF, the others arbitrary.
  vm::noun::Noun ext_chals(const Felt& alf) {
    std::vector<Felt> chals(14, Felt(9, 8, 7));
    chals[jets::table_utils::ALF] = alf;
    return chal_list(chals);
  }
  // Mega-extension challenges that keep the compressions plain: ones at 14 and
  // 17, z at 23, 500 and 1000 at 24 and 25, zeros elsewhere.
  static std::vector<Felt> plain_mega_chals(const Felt& z) {
    std::vector<Felt> ch(26);
    ch[14] = ch[17] = Felt::one();
    ch[23] = z;
    ch[24] = Felt(500, 0, 0);
    ch[25] = Felt(1000, 0, 0);
    return ch;
  }
  // The mary [step [len dat]] of the words, which fill len whole rows.
  vm::noun::Noun mary(uint64_t step, std::span<const uint64_t> words) {
    std::vector<uint64_t> data(words.begin(), words.end());
    data.push_back(1);
    auto [atom, out] = vm::noun::IndirectAtom::new_zeroed(context.stack, data.size());
    std::copy(data.begin(), data.end(), out);
    return T(step, words.size() / step, atom.normalize_as_atom());
  }
  // A table argument [0 mary].
  vm::noun::Noun table(uint64_t step, std::span<const uint64_t> words) {
    return T(0, mary(step, words));
  }
  vm::noun::Noun zero_table(uint64_t step, uint64_t len) {
    const std::vector<uint64_t> words(step * len, 0);
    return table(step, words);
  }
  // The root argument whose axis 15 is [first second].
  vm::noun::Noun roots(vm::noun::Noun first, vm::noun::Noun second) {
    return T(0, 0, 0, T(first, second));
  }

  // The mary of a [header mary] product.
  form::mary::MarySlice product_mary(vm::noun::Noun product) {
    return *hand::convert::to_mary_slice(*vm::jets::util::slot(product, 3));
  }
  static Felt felt_at(const form::mary::MarySlice& m, uint64_t row, uint64_t col) {
    const uint64_t i = row * m.step + col;
    return Felt(m.dat[i], m.dat[i + 1], m.dat[i + 2]);
  }
};

}  // namespace prover_jets::testing
