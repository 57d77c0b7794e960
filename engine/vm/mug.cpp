/*
 * Computes mugs: the standard MurmurHash3 x86_32 is run over an atom's significant bytes, or over
 * a cell's two child mugs, then folded to 31 bits that are never 0. Direct atoms have no memory to
 * hold a cache, so they are hashed on every request. Allocated nouns keep their mug in the
 * metadata word. mug_u32 fills those caches bottom-up with an explicit walk on the NockStack, so a
 * cell is hashed only once both of its children have mugs.
 */
#include "vm/mug.h"

#include <bit>
#include <cstring>

#include "vm/panic.h"

namespace vm::mug {

uint32_t murmur3_x86_32(std::span<const uint8_t> bytes, uint32_t seed) {
  constexpr uint32_t c1 = 0xcc9e2d51;
  constexpr uint32_t c2 = 0x1b873593;
  const auto mix = [](uint32_t k) { return std::rotl(k * c1, 15) * c2; };
  const uint8_t* data = bytes.data();
  const size_t blocks = bytes.size() / 4;
  uint32_t hash = seed;
  for (size_t i = 0; i < blocks; ++i) {
    uint32_t block;
    std::memcpy(&block, data + 4 * i, 4);
    hash ^= mix(block);
    hash = std::rotl(hash, 13) * 5 + 0xe6546b64;
  }
  const uint8_t* tail = data + 4 * blocks;
  uint32_t last = 0;
  switch (bytes.size() & 3) {
    case 3: last ^= uint32_t{tail[2]} << 16; [[fallthrough]];
    case 2: last ^= uint32_t{tail[1]} << 8; [[fallthrough]];
    case 1: last ^= tail[0]; hash ^= mix(last);
  }
  hash ^= static_cast<uint32_t>(bytes.size());
  hash ^= hash >> 16;
  hash *= 0x85ebca6b;
  hash ^= hash >> 13;
  hash *= 0xc2b2ae35;
  hash ^= hash >> 16;
  return hash;
}

namespace {

// Counts bytes up to the highest non-zero one: 0x1234 has 51 leading zero bits, so (13 + 7) / 8 =
// 2. The word 0 gives 0 bytes, which means an empty input to the hash.
uint64_t significant_bytes(uint64_t word) { return (64 - std::countl_zero(word) + 7) / 8; }

uint32_t fold(uint32_t hash, uint32_t fallback) {
  // Folds the top bit into bit 0 to leave 31 bits, so 0x80000001 folds to 0. Since 0 in the
  // metadata word means no mug yet, the fallback takes its place.
  const uint32_t folded = (hash >> 31) ^ (hash & 0x7fffffff);
  return folded == 0 ? fallback : folded;
}

uint32_t hash_word(uint32_t seed, uint32_t fallback, uint64_t word) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&word);
  return fold(murmur3_x86_32({bytes, significant_bytes(word)}, seed), fallback);
}

}  // namespace

uint64_t met3_usize(Atom atom) {
  if (atom.is_direct()) return significant_bytes(atom.as_noun().raw());
  const auto words = atom.as_indirect()->as_slice();
  // Normal form keeps the top data word non-zero, so only that word can have high zero bytes: two
  // words with a top word of 1 give 8 + 1 = 9.
  return (words.size() - 1) * 8 + significant_bytes(words.back());
}

uint32_t calc_mug_u32_with_seed(uint32_t seed, uint32_t fallback, Atom atom) {
  if (atom.is_direct()) return hash_word(seed, fallback, atom.as_noun().raw());
  const auto bytes = atom.as_indirect()->as_bytes().first(met3_usize(atom));
  return fold(murmur3_x86_32(bytes, seed), fallback);
}

uint32_t calc_atom_mug_u32(Atom atom) {
  return calc_mug_u32_with_seed(ATOM_SEED, ATOM_FALLBACK, atom);
}

uint32_t calc_cell_mug_u32(uint32_t head_mug, uint32_t tail_mug) {
  // The head mug goes in the low half and the tail mug in the high half. A tail mug is never 0 and
  // stays below 2^31, so this word always has 5 to 8 significant bytes.
  return hash_word(CELL_SEED, CELL_FALLBACK, uint64_t{head_mug} | (uint64_t{tail_mug} << 32));
}

std::optional<uint32_t> get_mug(Noun noun) {
  if (noun.is_direct()) return calc_atom_mug_u32(noun.as_atom_unchecked());
  return noun.as_allocated_unchecked().cached_mug();
}

uint32_t mug_u32(mem::NockStack& stack, Noun root) {
  if (const auto mug = get_mug(root)) return *mug;
  // Only an allocated noun with no cached mug gets here. The walk's own frame keeps its pushes
  // apart from the caller's, and it is popped before the mug is read back.
  stack.frame_push(0);
  *stack.push<Noun>() = root;
  while (!stack.stack_is_empty()) {
    const Noun noun = *stack.top<Noun>();
    const noun::Allocated allocated = noun.as_allocated_unchecked();
    // A noun reached through two parents can be pushed twice; the later visit finds it cached and
    // drops it.
    if (allocated.cached_mug()) {
      stack.pop<Noun>();
      continue;
    }
    if (noun.is_indirect()) {
      allocated.set_cached_mug(calc_atom_mug_u32(noun.as_atom_unchecked()));
      stack.pop<Noun>();
      continue;
    }
    // Children without a mug go on top and the cell is seen again after them;
    // only allocated nouns are ever pushed.
    const noun::Cell cell = noun.as_cell_unchecked();
    const auto head = get_mug(cell.head());
    const auto tail = get_mug(cell.tail());
    if (head && tail) {
      allocated.set_cached_mug(calc_cell_mug_u32(*head, *tail));
      stack.pop<Noun>();
      continue;
    }
    // The tail is pushed before the head, so the head's subtree is finished first.
    if (!tail) *stack.push<Noun>() = cell.tail();
    if (!head) *stack.push<Noun>() = cell.head();
  }
  stack.frame_pop();
  const auto mug = root.as_allocated_unchecked().cached_mug();
  if (!mug) panic("Noun should have a mug once it is mugged.");
  return *mug;
}

}  // namespace vm::mug
