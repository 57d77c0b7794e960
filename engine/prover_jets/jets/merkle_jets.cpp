/*
 * Builds a Tip5 Merkle heap over the rows of a matrix given as a mary, and reads single mary rows
 * back as digests. read_matrix checks the sample's shape, and LeafHasher turns each row into a
 * leaf digest. bp_build_merk_heap_jet writes the leaves into the last slots of one flat array of
 * digests, then hashes each parent from its two children, working down to the root at slot 0. The
 * array becomes the heap mary that sits beside the height and the root noun.
 */
#include "prover_jets/jets/merkle_jets.h"

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <vector>

#include "prover_jets/jets/mary_jets.h"
#include "prover_jets/jets/kinds.h"
#include "prover_jets/jets/tip5_jets.h"
#include "vm/interpreter.h"
#include "vm/jets/util.h"

namespace prover_jets::jets::merkle_jets {
namespace {

namespace tip5 = form::math::tip5;
using tip5_jets::Digest;
using vm::jets::BAIL_EXIT;
using vm::jets::BAIL_FAIL;
using vm::jets::JetErr;
using vm::jets::util::read;

// The step must be a direct atom below this bound, or read_matrix gives BAIL_EXIT.
constexpr uint64_t STEP_LIMIT = uint64_t{1} << 32;
// Heaps of more levels could never fit a stack.
constexpr uint64_t MAX_HEIGHT = 40;

// The noun hash of an atom of one word: its sequence is (1, x).
Digest atom_hash(uint64_t x) {
  const std::array<uint64_t, 2> sequence{1, x};
  return tip5_jets::absorb_varlen(sequence);
}

// Fills one rate-sized block with the left digest's words and then the right's, and hashes it at
// fixed length.
Digest pair_hash(const Digest& left, const Digest& right) {
  std::array<uint64_t, tip5::RATE> words;
  std::copy(left.begin(), left.end(), words.begin());
  std::copy(right.begin(), right.end(), words.begin() + tip5::DIGEST_LENGTH);
  return tip5_jets::hash_fixed(words);
}

struct Matrix {
  uint64_t step;
  uint64_t len;
  vm::noun::Atom dat;
};

// The sample at axis 6 is the mary [step [len dat]], so step, len and dat sit at its axes 2, 6 and
// 7.
std::expected<Matrix, JetErr> read_matrix(Noun subject) {
  const auto read_sample = read<as::Noun>(subject, {6});
  if (!read_sample) return std::unexpected(read_sample.error());
  const auto [mary] = *read_sample;
  const auto step = vm::jets::util::slot(mary, 2);
  const auto len = vm::jets::util::slot(mary, 6);
  const auto dat = vm::jets::util::slot(mary, 7);
  if (!step || !len || !dat || !step->is_direct() || step->raw() >= STEP_LIMIT || !dat->is_atom()) {
    return std::unexpected(BAIL_EXIT);
  }
  const auto rows = as::Word::from(*len);
  // A zero row count is rejected here, so the heap built from it always has at least one node (2·1
  // - 1).
  if (!rows || *rows == 0) return std::unexpected(BAIL_EXIT);
  return Matrix{step->raw(), *rows, dat->as_atom_unchecked()};
}

// The leaf of a row: its words (zeros past the data) as the hashable
// [%mary [1 [step row]]], that is the hash of the row's words bound to the
// noun hashes of step and then of 1.
class LeafHasher {
 public:
  // A direct atom's word is copied into direct_ so that words_ can view it like an indirect atom's
  // slice. words_ may then point into this object, so the hasher is used where it is built.
  explicit LeafHasher(const Matrix& matrix)
      : step_(matrix.step), one_(atom_hash(1)), step_hash_(atom_hash(matrix.step)) {
    if (matrix.dat.is_direct()) {
      direct_ = matrix.dat.as_noun().raw();
      words_ = {&direct_, 1};
    } else {
      words_ = matrix.dat.as_noun().as_indirect_unchecked().as_slice();
    }
  }

  // The row is padded with zeros to step_ words, because an atom stores no high zero words. For
  // example, with step 3, a four-word dat and row 1, start is 3 and count is min(3, 1) = 1, giving
  // [w3 0 0].
  Digest operator()(uint64_t row) {
    row_.assign(step_, 0);
    const uint64_t start = row * step_;
    if (start < words_.size()) {
      const size_t count = std::min<uint64_t>(step_, words_.size() - start);
      std::copy_n(words_.begin() + static_cast<std::ptrdiff_t>(start), count, row_.begin());
    }
    return pair_hash(one_, pair_hash(step_hash_, tip5_jets::absorb_varlen(row_)));
  }

 private:
  uint64_t step_;
  Digest one_;
  Digest step_hash_;
  uint64_t direct_ = 0;
  std::span<const uint64_t> words_;
  std::vector<uint64_t> row_;
};

}  // namespace

JetResult bp_build_merk_heap_jet(Context& context, Noun subject) {
  const auto matrix = read_matrix(subject);
  if (!matrix) return std::unexpected(matrix.error());
  // A row count that is not a power of two is punted to the Hoon code rather than failed.
  if (!std::has_single_bit(matrix->len)) return std::unexpected(JetErr::punt());
  // For len 8 the height is 4 and the heap holds 15 nodes, with the leaves at slots 7 to 14.
  const uint64_t height = std::bit_width(matrix->len);
  if (height > MAX_HEIGHT) return std::unexpected(BAIL_FAIL);
  const uint64_t heap_size = 2 * matrix->len - 1;
  // One extra word above the digests is later set to 1, so normalizing the atom cannot drop the
  // trailing zero words of the last digests.
  const uint64_t data_words = tip5::DIGEST_LENGTH * heap_size + 1;
  if (!vm::jets::util::has_room(context.stack, data_words + 64)) return std::unexpected(BAIL_FAIL);

  auto [heap_data, words] = vm::noun::IndirectAtom::new_zeroed(context.stack, data_words);
  // Node j lives at words DIGEST_LENGTH·j onward, and its children are nodes 2j+1 and 2j+2.
  const auto row = [words = words](uint64_t j) { return words + tip5::DIGEST_LENGTH * j; };
  const auto put = [&](uint64_t j, const Digest& digest) { std::copy(digest.begin(), digest.end(), row(j)); };
  const auto get = [&](uint64_t j) {
    Digest digest;
    std::copy_n(row(j), digest.size(), digest.begin());
    return digest;
  };
  LeafHasher leaf(*matrix);
  const uint64_t first_leaf = heap_size - matrix->len;
  for (uint64_t i = 0; i < matrix->len; ++i) put(first_leaf + i, leaf(i));
  // Parents are hashed from first_leaf - 1 down to 0, so both children exist before their parent.
  // For len 4, node 2 comes from 5 and 6, node 1 from 3 and 4, then node 0 from 1 and 2.
  for (uint64_t j = first_leaf; j-- > 0;) put(j, pair_hash(get(2 * j + 1), get(2 * j + 2)));
  words[data_words - 1] = 1;

  vm::mem::NockStack& stack = context.stack;
  const Noun root = tip5_jets::digest_to_noundigest(stack, get(0));
  // The heap is returned as the mary [DIGEST_LENGTH [heap_size data]], and the whole result as
  // [height root heap].
  const Noun heap = vm::noun::Cell::new_tuple(
      stack, {vm::noun::D(tip5::DIGEST_LENGTH), vm::noun::D(heap_size), heap_data.normalize_as_atom()});
  return vm::noun::Cell::new_tuple(stack, {vm::noun::D(height), root, heap});
}

// Copies at most DIGEST_LENGTH low words of row i, leaving missing high words zero. Any error from
// snag_one is passed through unchanged.
JetResult snag_as_digest(vm::mem::NockStack& stack, Noun mary, uint64_t i) {
  const auto row = mary_jets::snag_one(stack, mary, i);
  if (!row) return row;
  const vm::noun::Atom atom = row->as_atom_unchecked();
  const std::span<const uint64_t> words = atom.as_bitslice().words();
  Digest digest{};
  std::copy_n(words.begin(), std::min(words.size(), digest.size()), digest.begin());
  return tip5_jets::digest_to_noundigest(stack, digest);
}

// The sample is [mary i] at axes 12 and 13, and i must fit one word or the jet gives BAIL_EXIT.
JetResult snag_as_digest_jet(Context& context, Noun subject) {
  const auto operands = read<as::Noun, as::Noun>(subject, {12, 13});
  if (!operands) return std::unexpected(operands.error());
  const auto i = as::Word::from(std::get<1>(*operands));
  if (!i) return std::unexpected(BAIL_EXIT);
  return snag_as_digest(context.stack, std::get<0>(*operands), *i);
}

}  // namespace prover_jets::jets::merkle_jets
