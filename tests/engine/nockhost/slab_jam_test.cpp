/*
 * Tests NounSlab's jam and cue against the stack-based jam and cue, using fixed encodings, seeded
 * random nouns, size limits and malformed bit streams. Bits builds hand-made input one bit at a
 * time, least significant bit first. The fixture holds a NockStack for building nouns, a generator
 * seeded with 42 so every run sees the same nouns, and a scratch slab that cue decodes into. Other
 * checks cover cue's word budget (room), canonical atoms, the noun count it logs, and a
 * million-deep list.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/vm/recording_sink.h"
#include "nockhost/noun/slab.h"
#include "vm/serialization.h"
#include "vm/unifying_equality.h"

namespace nockhost::noun::slab {
namespace {

using vm::mem::NockStack;
using vm::noun::Atom;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::IndirectAtom;
using Bytes = std::vector<uint8_t>;

// A bit stream written least significant bit first, for hand-made inputs.
struct Bits {
  Bytes bytes;
  uint64_t length = 0;

  Bits& put(std::initializer_list<int> bits) {
    for (int bit : bits) put_bit(bit);
    return *this;
  }
  Bits& zeros(uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) put_bit(0);
    return *this;
  }
  // The low n bits of value.
  Bits& number(uint64_t value, uint64_t n) {
    // The i < 64 guard keeps the shift defined, so bits past the 64th are written as zeros.
    for (uint64_t i = 0; i < n; ++i) put_bit(i < 64 && ((value >> i) & 1));
    return *this;
  }
  void put_bit(int bit) {
    // A new zero byte is added whenever the bit count reaches a multiple of 8. For example, the
    // ninth bit starts byte 1.
    if (length % 8 == 0) bytes.push_back(0);
    if (bit) bytes.back() |= static_cast<uint8_t>(1 << (length % 8));
    ++length;
  }
};

struct SlabJamTest : ::testing::Test {
  NockStack stack{uint64_t{1} << 24, 0};
  std::mt19937_64 random{42};

  bool equal(Noun a, Noun b) { return vm::unifying_equality::unifying_equality(stack, &a, &b); }
  Bytes stack_jam(Noun noun) {
    const Atom jammed = vm::serialization::jam(stack, noun);
    // The jam is cut to met0 bits rounded up to whole bytes. For example, 10 bits become 2 bytes.
    const uint64_t bits = vm::serialization::met0_usize(jammed);
    const auto words = jammed.as_bitslice().words();
    const auto* first = reinterpret_cast<const uint8_t*>(words.data());
    return Bytes(first, first + (bits + 7) / 8);
  }
  Bytes slab_jam(Noun noun) {
    NounSlab slab;
    slab.copy_into(noun);
    return slab.jam();
  }
  std::expected<Noun, CueError> cue(const Bytes& bytes) { return NockJammer::cue(scratch, bytes); }

  // Random trees of small and big atoms, reusing earlier subtrees often.
  Noun random_noun(int depth, std::vector<Noun>& seen) {
    Noun made;
    // When some subtrees already exist, choice 0 (one chance in 8) reuses one of them. Choices
    // 1–2, or depth 0, make an atom; anything else makes a cell. The atom is one of four kinds: a
    // small direct value, 2^62, a 64-bit value with its top bit set, or 1–4 random words,
    // normalized.
    const uint64_t choice = random() % 8;
    if (!seen.empty() && choice == 0) return seen[random() % seen.size()];
    if (depth == 0 || choice < 3) {
      switch (random() % 4) {
        case 0: made = D(random() % 16); break;
        case 1: made = D(uint64_t{1} << 62); break;
        case 2: made = Atom::new_from_u64(stack, random() | (uint64_t{1} << 63)); break;
        default: {
          auto [atom, data] = IndirectAtom::new_zeroed(stack, 1 + random() % 4);
          for (auto& word : std::span(data, atom.size())) word = random();
          made = atom.normalize_as_atom();
        }
      }
    } else {
      made = Cell::new_(stack, random_noun(depth - 1, seen), random_noun(depth - 1, seen));
    }
    // A reused subtree returns early, before this push, so each newly made noun is recorded
    // exactly once.
    seen.push_back(made);
    return made;
  }

  NounSlab scratch;
};

TEST_F(SlabJamTest, JamsKnownNounsToFixedBytes) {
  const Noun zeros = Cell::new_(stack, D(0), D(0));
  const struct {
    Noun noun;
    Bytes bytes;
  } cases[] = {
      {D(0), {0x02}},
      {D(1), {0x0c}},
      {zeros, {0x29}},
      // The tail is a backreference to offset 2, shared or merely equal.
      {Cell::new_(stack, zeros, zeros), {0xa5, 0x93}},
      {Cell::new_(stack, zeros, Cell::new_(stack, D(0), D(0))), {0xa5, 0x93}},
  };
  for (const auto& c : cases) EXPECT_EQ(slab_jam(c.noun), c.bytes) << c.noun;
}

TEST_F(SlabJamTest, MatchesTheStackJamOnRandomNouns) {
  // Each round checks three things: the slab jam matches the stack jam, re-jamming a cued slab
  // gives the same bytes, and copying it back to the stack gives a noun equal to the original.
  for (int round = 0; round < 200; ++round) {
    std::vector<Noun> seen;
    const Noun noun = random_noun(8, seen);
    const Bytes expected = stack_jam(noun);
    ASSERT_EQ(slab_jam(noun), expected) << noun;
    NounSlab slab;
    const auto cued = slab.cue_into(expected);
    ASSERT_TRUE(cued.has_value());
    EXPECT_EQ(slab.jam(), expected);
    const Noun back = std::move(slab).copy_to_stack(stack);
    EXPECT_TRUE(equal(back, noun)) << back << " vs " << noun;
  }
}

// A cue given a room reads a noun that takes exactly that many words, and
// stops with OutOfRoom on one word less, whether a cell, a one-word indirect
// atom or a long atom would pass it. Backreferences take no room.
TEST_F(SlabJamTest, CueStopsBeforeTheRoomRunsOut) {
  const Noun big = Atom::new_from_u64(stack, uint64_t{1} << 63);
  auto [long_atom, data] = IndirectAtom::new_zeroed(stack, 5);
  for (auto& word : std::span(data, 5)) word = 0x0123456789abcdef;
  const Noun shared = Cell::new_(stack, big, D(1));
  const struct {
    Noun noun;
    uint64_t words;
  } cases[] = {
      {D(5), 0},
      {big, 3},
      {long_atom.normalize_as_atom(), 7},
      {Cell::new_(stack, D(1), D(2)), 3},
      {Cell::new_(stack, shared, shared), 9},
  };
  for (const auto& c : cases) {
    const Bytes jammed = stack_jam(c.noun);
    NounSlab fits;
    const auto read = fits.cue_into(jammed, c.words);
    ASSERT_TRUE(read) << c.noun;
    EXPECT_TRUE(equal(std::move(fits).copy_to_stack(stack), c.noun)) << c.noun;
    // An atom that needs 0 words cannot be tested with one word fewer.
    if (c.words == 0) continue;
    NounSlab short_of_room;
    // In the last case, 9 words is 3 for the outer cell, 3 for `shared` and 3 for the big atom.
    // The second `shared` is a backreference and costs nothing.
    const auto refused = short_of_room.cue_into(jammed, c.words - 1);
    ASSERT_FALSE(refused) << c.noun;
    EXPECT_EQ(refused.error(), CueError::OutOfRoom) << c.noun;
    EXPECT_EQ(cue_error_text(refused.error()), "cue: out of room");
  }
}

TEST_F(SlabJamTest, RepeatedBigAtomFarIntoTheStreamIsABackreference) {
  const Noun big = D(uint64_t{1} << 62);
  Noun list = D(0);
  // A list of 1000 small atoms sits between two copies of the big atom, so the second copy lies
  // far into the stream.
  for (int i = 0; i < 1000; ++i) list = Cell::new_(stack, D(i % 7), list);
  const Noun noun = Cell::new_tuple(stack, {big, list, big});
  const Bytes jammed = slab_jam(noun);
  EXPECT_EQ(jammed, stack_jam(noun));
  // The second copy is a backreference to offset 2 (8 bits), not 78 bits again.
  EXPECT_LE(jammed.size(), stack_jam(Cell::new_(stack, big, list)).size() + 2);
}

TEST_F(SlabJamTest, CueRejectsMalformedInput) {
  const struct {
    const char* name;
    Bits input;
    CueError error;
  } cases[] = {
      {"empty", Bits{}, CueError::TruncatedBuffer},
      {"cell without a tail", Bits{}.put({1, 0, 0, 1}), CueError::TruncatedBuffer},
      {"length prefix without its 1 bit", Bits{}.put({0}).zeros(20), CueError::TruncatedBuffer},
      {"value bits missing", Bits{}.put({0, 0, 0, 0, 1, 1, 1}), CueError::TruncatedBuffer},
      {"atom length of 2^64 bits", Bits{}.put({0}).zeros(65).put({1}).zeros(80), CueError::TruncatedBuffer},
      {"backreference to no noun", Bits{}.put({1, 0, 0, 1, 1, 1, 0, 1, 1}), CueError::BadBackref},
      {"cell referencing itself", Bits{}.put({1, 0, 1, 1, 1}), CueError::BadBackref},
      {"backreference to a 64-bit offset", Bits{}.put({1, 1}).zeros(7).put({1}).number(64, 6).number(~0ULL, 64),
       CueError::BadBackref},
      {"backreference offset of 65 bits", Bits{}.put({1, 1}).zeros(7).put({1}).number(65, 6).zeros(65),
       CueError::BackrefTooBig},
      {"backreference prefix of 65 zeros", Bits{}.put({1, 1}).zeros(65).put({1}).zeros(70),
       CueError::BackrefTooBig},
      {"backreference prefix of 65 zeros, length cut", Bits{}.put({1, 1}).zeros(65).put({1}).zeros(10),
       CueError::TruncatedBuffer},
  };
  for (const auto& c : cases) {
    const auto result = cue(c.input.bytes);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
  }
  EXPECT_EQ(cue_error_text(CueError::BadBackref), "cue: Bad backref");
  EXPECT_EQ(cue_error_text(CueError::BackrefTooBig), "cue: backref too big");
  EXPECT_EQ(cue_error_text(CueError::TruncatedBuffer), "cue: truncated buffer");
}

// The strict reader against the stack's: the same noun from a whole jam, and
// a truncated buffer from every proper prefix of it, whose last bits are
// always missing.
TEST_F(SlabJamTest, CueAgreesWithTheStackCueAndRefusesEveryPrefix) {
  for (int round = 0; round < 30; ++round) {
    std::vector<Noun> seen;
    const Noun noun = random_noun(6, seen);
    const Bytes jammed = stack_jam(noun);
    const auto from_stack = vm::serialization::cue(stack, vm::serialization::jam(stack, noun));
    ASSERT_TRUE(from_stack.has_value());
    NounSlab slab;
    ASSERT_TRUE(slab.cue_into(jammed).has_value());
    EXPECT_TRUE(equal(std::move(slab).copy_to_stack(stack), *from_stack)) << noun;
    // Every byte length from 0 up to one short of the whole jam is tried. Because the jam ends
    // within its last byte, each of these prefixes is missing bits that cue needs.
    for (size_t length = 0; length < jammed.size(); ++length) {
      const auto result = cue(Bytes(jammed.begin(), jammed.begin() + static_cast<std::ptrdiff_t>(length)));
      ASSERT_FALSE(result.has_value()) << length;
      EXPECT_EQ(result.error(), CueError::TruncatedBuffer) << length;
    }
  }
}

TEST_F(SlabJamTest, HugeClaimedLengthAllocatesNothing) {
  NounSlab slab;
  // An atom claiming 2^64 - 1 bits, in 17 bytes.
  const Bits input = Bits{}.put({0}).zeros(64).put({1}).number(~0ULL >> 1, 63);
  const auto result = slab.cue_into(input.bytes);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), CueError::TruncatedBuffer);
  // The claimed length is rejected before any space is taken, so the slab stays empty and its root
  // stays 0.
  EXPECT_TRUE(slab.entries().empty());
  EXPECT_TRUE(slab.root().is_same(D(0)));
}

TEST_F(SlabJamTest, CueMakesAtomsCanonical) {
  // 64 significant bits: a one-word indirect atom.
  const auto top = cue(Bits{}.put({0}).zeros(7).put({1}).number(0, 6).number(1ULL << 63, 64).bytes);
  ASSERT_TRUE(top.has_value());
  ASSERT_TRUE(top->is_indirect());
  EXPECT_EQ(top->as_indirect_unchecked().size(), 1u);
  EXPECT_EQ(top->as_indirect_unchecked().data()[0], 1ULL << 63);
  // The same value with 100 length bits, high ones zero.
  const auto padded = cue(Bits{}.put({0}).zeros(7).put({1}).number(100 - 64, 6).number(1ULL << 63, 100).bytes);
  ASSERT_TRUE(padded.has_value());
  EXPECT_TRUE(slab_noun_equality(*top, *padded));
  EXPECT_EQ(padded->as_indirect_unchecked().size(), 1u);
  // 5 written with 64 length bits is direct.
  const auto small = cue(Bits{}.put({0}).zeros(7).put({1}).number(0, 6).number(5, 64).bytes);
  ASSERT_TRUE(small.has_value());
  EXPECT_TRUE(small->is_same(D(5)));
  EXPECT_TRUE(cue(Bytes{0x02})->is_same(D(0)));
}

TEST_F(SlabJamTest, CueReportsItsNounCount) {
  // The sink records log events while it lives, so it captures the line that this cue logs.
  vm::testing::RecordingSink sink;
  ASSERT_TRUE(cue(Bytes{0x29}).has_value());
  EXPECT_EQ(sink.events(), std::vector<std::string>{"nockhost::noun::slab cue_into: noun_counter 4"});
}

TEST_F(SlabJamTest, DeepNounsJamAndCue) {
  NounSlab slab;
  Noun list = D(0);
  // The list is built in the slab itself, one million cells deep, and the test passes only if jam
  // and cue both handle that depth and round-trip it.
  for (uint64_t i = 0; i < 1'000'000; ++i) list = Cell::new_(slab, D(i), list);
  slab.set_root(list);
  const Bytes jammed = slab.jam();
  NounSlab again;
  ASSERT_TRUE(again.cue_into(jammed).has_value());
  EXPECT_TRUE(slab_noun_equality(again.root(), list));
}

}  // namespace
}  // namespace nockhost::noun::slab
