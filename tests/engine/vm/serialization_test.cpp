#include "vm/serialization.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "engine/vm/cue_reference.h"
#include "engine/vm/jam_reference.h"
#include "vm/mug.h"
#include "vm/unifying_equality.h"

namespace vm::serialization {
namespace {

using interpreter::Error;
using interpreter::Mote;
using mem::NockStack;
using noun::Cell;
using noun::D;
using noun::IndirectAtom;

constexpr uint64_t TWO_63 = uint64_t{1} << 63;

struct SerializationTest : ::testing::Test {
  NockStack stack{1 << 24, 0};

  bool equal(Noun a, Noun b) { return unifying_equality::unifying_equality(stack, &a, &b); }
  Cell cell(Noun head, Noun tail) { return Cell::new_(stack, head, tail); }
  // An atom with the given set bits.
  Atom bits(std::initializer_list<uint64_t> positions) {
    uint64_t top = 0;
    for (uint64_t p : positions) top = std::max(top, p);
    auto [atom, data] = IndirectAtom::new_zeroed(stack, top / 64 + 1);
    for (uint64_t p : positions) data[p / 64] |= uint64_t{1} << (p % 64);
    return atom.normalize_as_atom();
  }
  uint64_t jam_u64(Noun noun) { return *jam(stack, noun).as_u64(); }
  // The jam's bits, in stream order, up to its last 1.
  std::vector<bool> jam_bits(Noun noun) {
    const Atom jammed = jam(stack, noun);
    std::vector<bool> bits(met0_usize(jammed));
    uint64_t cursor = 0;
    const BitSlice view = jammed.as_bitslice();
    for (uint64_t i = 0; i < bits.size(); ++i) bits[i] = next_up_to_n_bits(cursor, view, 1) != 0;
    return bits;
  }
  void expect_as_reference(Noun noun) {
    std::vector<bool> expected = testing::JamReference().jam(noun);
    while (!expected.empty() && !expected.back()) expected.pop_back();
    EXPECT_TRUE(jam_bits(noun) == expected);
    expect_round_trip(noun);
  }
  void expect_round_trip(Noun noun) {
    const Atom jammed = jam(stack, noun);
    const auto decoded = cue(stack, jammed);
    ASSERT_TRUE(decoded.has_value()) << noun;
    EXPECT_TRUE(equal(*decoded, noun)) << noun;
  }
};

TEST_F(SerializationTest, JamsKnownNounsExactly) {
  const Cell one_two = cell(D(1), D(2));
  const struct {
    Noun noun;
    uint64_t jam;
  } cases[] = {
      {D(0), 2},
      {D(1), 12},
      {D(2), 72},
      {cell(D(0), D(0)), 41},
      {one_two, 4657},
      // The second 1000 is a backreference to position 2.
      {cell(D(1000), D(1000)), 310329985},
      // The second [1 2] is a backreference, shared or merely equal.
      {cell(one_two, one_two), 4835525},
      {cell(cell(D(1), D(2)), cell(D(1), D(2))), 4835525},
      // A tie: position 2 is as long as the atom 2, so 2 is written again.
      {cell(D(2), D(2)), 37153},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jam_u64(c.noun), c.jam) << c.noun;
    const auto decoded = cue(stack, D(c.jam));
    ASSERT_TRUE(decoded.has_value()) << c.jam;
    EXPECT_TRUE(equal(*decoded, c.noun)) << c.jam;
  }
}

TEST_F(SerializationTest, BackreferenceSharesTheEarlierNoun) {
  const auto decoded = cue(stack, D(4835525));
  ASSERT_TRUE(decoded.has_value());
  const Cell root = decoded->as_cell_unchecked();
  EXPECT_TRUE(root.head().is_same(root.tail()));
}

TEST_F(SerializationTest, LongJamGrowsItsBufferAndConcatenatesItsItems) {
  // [a0 a1 ... a99 0] with distinct 64-bit atoms: each item is a cell tag
  // (2 bits) and the atom (tag, 7 zeros, 1, 6 bits of 64, 64 bits).
  constexpr uint64_t items = 100;
  Noun list = D(0);
  for (uint64_t i = items; i-- > 0;) list = cell(IndirectAtom::new_from_u64(stack, TWO_63 | i), list);
  const Atom jammed = jam(stack, list);
  constexpr uint64_t item_bits = 2 + 1 + 7 + 1 + 6 + 64;
  EXPECT_EQ(met0_usize(jammed), items * item_bits + 2);
  const BitSlice view = jammed.as_bitslice();
  for (uint64_t i = 0; i < items; ++i) {
    uint64_t cursor = i * item_bits + item_bits - 64;
    EXPECT_EQ(next_up_to_n_bits(cursor, view, 64), TWO_63 | i) << i;
  }
  expect_round_trip(list);
}

TEST_F(SerializationTest, MalformedInputFails) {
  const Error exit = Error::deterministic(Mote::Exit, D(0));
  const Error fail = Error::non_deterministic(Mote::Fail, D(0));
  const struct {
    const char* what;
    Atom input;
    Error error;
  } cases[] = {
      {"no length code in a zero word", D(0), exit},
      {"a cell whose head finds no length code", D(1), exit},
      {"backreference to 5 before anything", D(371), exit},
      {"backreference into the cell being decoded", D(29), exit},
      {"backreference from a tail into the cell two levels up", D(485), exit},
      // [2^99 ^70]: 70 lies inside the atom, in a word where nothing starts.
      {"backreference into the middle of a long atom",
       bits({0, 10, 13, 16, 116, 117, 118, 122, 123, 124, 126, 127, 131}), exit},
      {"backreference position past the end", D(16131), exit},
      {"length code of 65 zeros", bits({66}), exit},
      {"backreference position code of 65 bits", D(1539), fail},
      {"a noun expected after an atom that ran past the end", bits({0, 10, 13, 16, 20}), exit},
  };
  for (const auto& c : cases) {
    const auto result = cue(stack, c.input);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what << ": " << result.error();
  }
  const uint64_t none = 0;
  EXPECT_EQ(cue_bitslice(stack, BitSlice(&none, 0)).error(), exit);
}

TEST_F(SerializationTest, FailedCueLeavesTheCallersFrameAsItWas) {
  Noun list = D(0);
  for (uint64_t i = 0; i < 1000; ++i) list = cell(IndirectAtom::new_from_u64(stack, TWO_63 | i), list);
  const Atom jammed = jam(stack, list);
  const auto words = jammed.as_bitslice().words();
  // Cut short, the stream decodes most of the list before it fails.
  const BitSlice truncated(words.data(), words.size() - 1);
  const uint64_t allocated = stack.alloc_offset();
  EXPECT_FALSE(cue_bitslice(stack, truncated).has_value());
  EXPECT_EQ(stack.alloc_offset(), allocated);
  EXPECT_TRUE(cue_bitslice(stack, jammed.as_bitslice()).has_value());
  EXPECT_NE(stack.alloc_offset(), allocated);
}

TEST_F(SerializationTest, AtomRunningPastTheEndKeepsTheBitsThatExist) {
  const struct {
    const char* what;
    Atom input;
    uint64_t value;
  } cases[] = {
      // Claims 100 bits with 49 left; value bit 3.
      {"claims 100 bits", bits({8, 11, 14, 18}), 8},
      // 64 zeros claim 2^63 bits; nothing that size is allocated.
      {"claims 2^63 bits", bits({65, 130}), 2},
  };
  for (const auto& c : cases) {
    const uint64_t before = stack.alloc_offset();
    const auto result = cue(stack, c.input);
    ASSERT_TRUE(result.has_value()) << c.what;
    EXPECT_TRUE(equal(*result, D(c.value))) << c.what << ": " << *result;
    EXPECT_LE(before - stack.alloc_offset(), 8u) << c.what;
  }
}

TEST_F(SerializationTest, TrailingBitsAreIgnored) {
  const auto result = cue(stack, bits({0, 4, 5, 9, 12, 40}));  // 4657 with a stray bit
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(equal(*result, cell(D(1), D(2))));
}

TEST_F(SerializationTest, BitLengths) {
  const std::pair<Atom, uint64_t> cases[] = {
      {D(0), 0}, {D(1), 1}, {D(1000), 10}, {bits({63}), 64}, {bits({200}), 201}};
  for (const auto& [atom, length] : cases) EXPECT_EQ(met0_usize(atom), length);
  EXPECT_EQ(met0_u64_to_usize(~uint64_t{0}), 64u);
}

TEST_F(SerializationTest, ReadingStopsAtTheEnd) {
  const uint64_t words[2] = {0xf000'0000'0000'0000, 0x5};
  const BitSlice view(words, 2);
  uint64_t cursor = 60;
  EXPECT_EQ(next_up_to_n_bits(cursor, view, 8), 0x5fu);
  EXPECT_EQ(cursor, 68u);
  cursor = 126;
  EXPECT_EQ(next_up_to_n_bits(cursor, view, 64), 0u);
  EXPECT_EQ(cursor, 128u);
  EXPECT_EQ(next_up_to_n_bits(cursor, view, 64), 0u);
  EXPECT_EQ(cursor, 128u);
}

// Random nouns where later nouns reuse earlier ones, both by pointer and as
// equal copies in other memory.
TEST_F(SerializationTest, RandomSharedNounsRoundTrip) {
  std::mt19937_64 random(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<Noun> pool;
    for (int i = 0; i < 400; ++i) {
      const uint64_t choice = random() % 10;
      const auto pick = [&] { return pool[random() % pool.size()]; };
      if (pool.size() < 2 || choice < 3) {
        const uint64_t value = random() >> (random() % 64);
        pool.push_back(choice == 0 ? Noun(IndirectAtom::new_from_u64(stack, value | TWO_63))
                                   : Noun(D(value >> 1)));
      } else if (choice < 5) {
        const Noun source = pick();
        pool.push_back(source.is_cell()
                           ? Noun(cell(source.as_cell_unchecked().head(), source.as_cell_unchecked().tail()))
                           : source);
      } else {
        pool.push_back(cell(pick(), pick()));
      }
    }
    const Noun root = pool.back().is_cell() ? pool.back() : cell(pool[pool.size() / 2], pool.back());
    expect_as_reference(root);
    const Atom first = jam(stack, root);
    const auto decoded = cue(stack, first);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(equal(*decoded, root));
    Noun again = jam(stack, *decoded);
    Noun first_noun = first;
    EXPECT_TRUE(equal(again, first_noun));
  }
}

// A copy in memory of its own of each cell below `noun`, so that equal
// subtrees share nothing.
Noun deep_copy(NockStack& stack, Noun noun) {
  if (noun.is_atom()) return noun;
  std::vector<std::pair<Noun, bool>> work{{noun, false}};
  std::vector<Noun> built;
  while (!work.empty()) {
    const auto [next, children_done] = work.back();
    work.pop_back();
    if (next.is_atom()) {
      built.push_back(next);
    } else if (children_done) {
      const Noun tail = built.back();
      built.pop_back();
      const Noun head = built.back();
      built.back() = Cell::new_(stack, head, tail);
    } else {
      work.push_back({next, true});
      work.push_back({next.as_cell_unchecked().tail(), false});
      work.push_back({next.as_cell_unchecked().head(), false});
    }
  }
  return built.back();
}

// The metadata word of every cell below `noun` without its mug, by address.
std::map<uint64_t, uint64_t> cell_metadata(Noun noun) {
  std::map<uint64_t, uint64_t> metadata;
  std::vector<Noun> work{noun};
  while (!work.empty()) {
    const Noun next = work.back();
    work.pop_back();
    if (!next.is_cell() || metadata.contains(next.raw())) continue;
    metadata[next.raw()] = next.as_allocated_unchecked().metadata() & ~noun::MUG_MASK;
    work.push_back(next.as_cell_unchecked().tail());
    work.push_back(next.as_cell_unchecked().head());
  }
  return metadata;
}

// Random nouns reusing earlier subtrees by pointer and as copies that share
// nothing, small and far larger than the walk's window of 32 nouns, with big
// atoms among them: jam writes what the reference writes and leaves every
// cell's metadata as it found it, but for mugs it computes.
TEST_F(SerializationTest, SharedAndCopiedSubtreesJamAsTheReference) {
  std::mt19937_64 random(11);
  for (int round = 0; round < 40; ++round) {
    std::vector<Noun> pool;
    std::vector<uint64_t> sizes;  // cells and atoms of each pool entry as a tree
    for (int i = 0; i < 600; ++i) {
      const uint64_t choice = random() % 12;
      if (pool.size() < 2 || choice < 3) {
        pool.push_back(choice == 0 ? Noun(bits({random() % 300, 64 + random() % 64})) : Noun(D(random() % 50)));
      } else if (choice < 5) {
        const uint64_t chosen = random() % pool.size();
        // A copy unfolds its sharing: only trees of bounded size are copied.
        pool.push_back(sizes[chosen] < 2'000 ? deep_copy(stack, pool[chosen]) : pool[chosen]);
        sizes.push_back(sizes[chosen]);
        continue;
      } else {
        const uint64_t a = random() % pool.size();
        const uint64_t b = random() % pool.size();
        pool.push_back(cell(pool[a], pool[b]));
        sizes.push_back(std::min<uint64_t>(1 + sizes[a] + sizes[b], 1'000'000));
        continue;
      }
      sizes.push_back(1);
    }
    const Noun root = cell(pool[pool.size() / 3], cell(pool[pool.size() / 2], pool.back()));
    expect_as_reference(root);
    const auto before = cell_metadata(root);
    jam(stack, root);
    EXPECT_TRUE(cell_metadata(root) == before) << round;
  }
}

// Hundreds of thousands of distinct cells, with subtrees reused by pointer
// and as copies: jam's cell table doubles many times over, each time moving
// slots whose runs hold homes out of order and wrap past the table's end,
// on a work stack growing either way.
TEST_F(SerializationTest, NounOfManyDistinctCellsJamsAsTheReference) {
  std::mt19937_64 random(13);
  std::vector<Noun> subtrees{D(0), D(1)};
  for (int i = 0; i < 300'000; ++i) {
    const Noun head = subtrees[subtrees.size() - 1 - random() % std::min<uint64_t>(subtrees.size(), 64)];
    const Noun tail = random() % 8 == 0 ? subtrees[random() % subtrees.size()] : D(random() % 100'000);
    const Noun built = cell(head, tail);
    subtrees.push_back(random() % 16 == 0 ? deep_copy(stack, cell(D(i % 50), D(i % 7))) : built);
  }
  Noun root = D(0);
  for (uint64_t i = subtrees.size() - 20'000; i < subtrees.size(); ++i) root = cell(subtrees[i], root);
  expect_as_reference(root);
  // One frame deeper, the work stack the table doubles on grows the other way.
  stack.frame_push(0);
  expect_as_reference(root);
  stack.frame_pop();
}

// More dropped copies than one chunk of the list that keeps them for
// unmarking holds.
TEST_F(SerializationTest, ThousandsOfCopiesLeaveNoMark) {
  const Noun pair = cell(D(7), cell(D(8), D(9)));
  Noun list = D(0);
  for (int i = 0; i < 10'000; ++i) list = cell(deep_copy(stack, pair), list);
  expect_as_reference(list);
  const auto before = cell_metadata(list);
  jam(stack, list);
  EXPECT_TRUE(cell_metadata(list) == before);
}

// Running out of stack in the middle of a jam leaves no cell marked: the same
// noun jams as the reference afterwards.
TEST_F(SerializationTest, JamOutOfMemoryLeavesNoMark) {
  std::mt19937_64 random(5);
  const Noun small[] = {cell(D(1), D(2)), cell(cell(D(3), D(4)), D(5)), cell(D(6), cell(D(7), D(8)))};
  Noun list = D(0);
  for (int i = 0; i < 20'000; ++i) {
    const Noun item = small[random() % 3];
    const Noun fresh = cell(D(random() % 1000), D(i));
    const Noun choices[] = {item, deep_copy(stack, item), fresh};
    list = cell(choices[random() % 3], list);
  }
  // Mugs first: computing them takes more room than the walk.
  vm::mug::mug_u32(stack, list);
  const auto before = cell_metadata(list);
  const uint64_t outer = stack.frame_offset();
  stack.frame_push(0);
  // Leaves the jam room for its first tables but not for all it needs.
  const uint64_t free_words = stack.is_west() ? stack.alloc_offset() - stack.stack_offset()
                                              : stack.stack_offset() - stack.alloc_offset();
  stack.raw_alloc(free_words - 6'000);
  EXPECT_THROW(jam(stack, list), mem::OutOfMemory);
  // As an evaluation does: every frame above the caller's is dropped.
  while (stack.frame_offset() != outer) stack.frame_pop();
  EXPECT_TRUE(cell_metadata(list) == before);
  expect_as_reference(list);
}

// Deep in the head: the walk's pending tails pile up over many chunks while
// its table grows on a lightweight stack that grows down (from the base frame)
// and up (from a frame above it).
TEST_F(SerializationTest, DeepHeadsRoundTrip) {
  Noun nested = D(0);
  for (uint64_t i = 0; i < 200'000; ++i) nested = cell(nested, D(i));
  expect_round_trip(nested);
  stack.frame_push(0);
  expect_round_trip(nested);
  stack.frame_pop();
}

// Long lists and chains whose suffixes' mugs cycle: the cells of one mug
// differ only far down, and jam must still tell them apart in linear time.
TEST_F(SerializationTest, NounsWithCyclingMugsJamAsTheReference) {
  Noun zeros = D(0);
  for (int i = 0; i < 200'000; ++i) zeros = cell(D(0), zeros);
  Noun chain = D(0);
  for (int i = 0; i < 200'000; ++i) chain = cell(chain, D(0));
  // Shared and merely equal subtrees after the point where jam changes walks.
  const Noun pair = cell(D(1000), D(1000));
  const Noun shared = cell(pair, cell(D(1000), D(1000)));
  const Noun repeats = cell(zeros, cell(shared, cell(shared, cell(cell(pair, cell(D(1000), D(1000))), zeros))));
  for (const Noun noun : {zeros, chain, repeats}) expect_as_reference(noun);
}

// Random streams of the format's pieces, well formed or not: tags, values of
// every length around one word, length codes of up to 70 zeros and
// backreferences to earlier starts (open cells among them) or to anything.
class RandomStream {
 public:
  explicit RandomStream(std::mt19937_64& random) : random_(random) {
    const uint64_t pieces = 1 + random_() % 300;
    for (uint64_t i = 0; i < pieces; ++i) piece();
  }
  const std::vector<bool>& bits() const { return bits_; }

 private:
  uint64_t below(uint64_t n) { return random_() % n; }
  // The low n <= 64 bits of `value`.
  void write(uint64_t value, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) bits_.push_back(((value >> i) & 1) != 0);
  }
  // mat's length code for a value of `length` bits; the 1 alone for none.
  void length_code(uint64_t length) {
    if (length == 0) return write(1, 1);
    const uint64_t c = met0_u64_to_usize(length);
    write(uint64_t{1} << c, c + 1);
    write(length, c - 1);
  }
  // mat of a value of `length` bits, random but for its top bit.
  void mat(uint64_t length) {
    length_code(length);
    if (length == 0) return;
    for (uint64_t i = 0; i + 1 < length; ++i) write(random_(), 1);
    write(1, 1);
  }
  void mat_of(uint64_t value) {
    const uint64_t length = met0_u64_to_usize(value);
    length_code(length);
    write(value, length);
  }
  // Short, about the window's edge, or long.
  uint64_t length() {
    const uint64_t kind = below(10);
    if (kind < 5) return below(9);
    if (kind < 9) return 44 + below(26);
    return below(140);
  }
  void piece() {
    const uint64_t kind = below(20);
    if (kind < 8) {
      starts_.push_back(bits_.size());
      write(0b01, 2);
    } else if (kind < 14) {
      starts_.push_back(bits_.size());
      write(0, 1);
      mat(length());
    } else if (kind < 19) {
      write(0b11, 2);
      if (!starts_.empty() && below(3) != 0) return mat_of(starts_[below(starts_.size())]);
      mat(std::min<uint64_t>(length(), 66));
    } else {
      write(below(2), 1);
      bits_.insert(bits_.end(), 55 + below(16), false);
      write(1, 1);
      for (uint64_t i = below(80); i > 0; --i) write(random_(), 1);
    }
  }

  std::mt19937_64& random_;
  std::vector<bool> bits_;
  std::vector<uint64_t> starts_;
};

// Where cue_checked builds: the test's stack.
struct StackBuilder final : NounBuilder {
  explicit StackBuilder(NockStack& stack) : stack(stack) {}
  uint64_t* alloc_cell() override { return stack.alloc_cell(); }
  uint64_t* alloc_indirect(uint64_t words) override { return stack.alloc_indirect(words); }
  NockStack& stack;
};

// Both readers against a bit-at-a-time cue, on whole and cut-short random
// streams: the same noun and count of items, or the same fault. The strict
// reader's input goes on past the length it is given.
TEST_F(SerializationTest, CueReadsRandomStreamsAsTheReference) {
  std::mt19937_64 random(13);
  NockStack scratch(uint64_t{1} << 20, 0);
  for (int round = 0; round < 3000; ++round) {
    stack.frame_push(0);
    std::vector<bool> stream = RandomStream(random).bits();
    const uint64_t length = stream.size();
    while (stream.size() % 64 != 0 || stream.size() < length + 64) stream.push_back((random() & 1) != 0);
    std::vector<uint64_t> words(stream.size() / 64);
    for (uint64_t i = 0; i < stream.size(); ++i) words[i / 64] |= uint64_t{stream[i]} << (i % 64);
    const auto first = [&](uint64_t bits) { return std::vector<bool>(stream.begin(), stream.begin() + bits); };
    for (const uint64_t bits : {length, random() % (length + 1)}) {
      uint64_t items = 0;
      uint64_t expected_items = 0;
      StackBuilder builder(stack);
      const auto result = cue_checked(scratch, BitSlice(words.data(), words.size()), bits, builder, items);
      const auto expected = testing::CueReference(stack, first(bits), true).cue(expected_items);
      ASSERT_EQ(result.has_value(), expected.has_value()) << "strict, round " << round << ", " << bits << " bits";
      if (!expected) {
        EXPECT_EQ(result.error(), expected.error()) << "strict, round " << round;
        continue;
      }
      EXPECT_TRUE(equal(*result, *expected)) << "strict, round " << round;
      EXPECT_EQ(items, expected_items) << "strict, round " << round;
    }
    for (const uint64_t count : {words.size(), random() % (words.size() + 1)}) {
      uint64_t items = 0;
      const auto result = cue_bitslice(stack, BitSlice(words.data(), count));
      const auto expected = testing::CueReference(stack, first(count * 64), false).cue(items);
      ASSERT_EQ(result.has_value(), expected.has_value()) << "lenient, round " << round << ", " << count << " words";
      if (!expected) {
        const bool long_backreference = expected.error() == CueFault::LongBackreference;
        EXPECT_EQ(result.error(), long_backreference ? Error::non_deterministic(Mote::Fail, D(0))
                                                     : Error::deterministic(Mote::Exit, D(0)))
            << "lenient, round " << round;
        continue;
      }
      EXPECT_TRUE(equal(*result, *expected)) << "lenient, round " << round;
    }
    stack.frame_pop();
  }
}

TEST(SerializationLongListTest, MillionZerosJamAsTheirClosedForm) {
  // Each item is a cell tag (1 0) and the atom 0 (0 1); the list ends in 0.
  NockStack stack(uint64_t{1} << 26, 0);
  constexpr uint64_t items = 1'000'000;
  Noun list = D(0);
  for (uint64_t i = 0; i < items; ++i) list = Cell::new_(stack, D(0), list);
  const Atom jammed = jam(stack, list);
  ASSERT_EQ(met0_usize(jammed), items * 4 + 2);
  const auto words = jammed.as_bitslice().words();
  // 1 0 0 1 read least significant first is 0b1001, sixteen per word.
  for (uint64_t i = 0; i + 1 < words.size(); ++i) ASSERT_EQ(words[i], 0x9999'9999'9999'9999) << i;
  const auto decoded = cue(stack, jammed);
  ASSERT_TRUE(decoded.has_value());
  Noun expected = list;
  Noun actual = *decoded;
  EXPECT_TRUE(unifying_equality::unifying_equality(stack, &expected, &actual));
}

TEST(SerializationDepthTest, TenMillionDeepListRoundTrips) {
  NockStack stack(uint64_t{1} << 28, 0);
  constexpr uint64_t depth = 10'000'000;
  Noun list = D(0);
  for (uint64_t i = 0; i < depth; ++i) list = Cell::new_(stack, D(i), list);
  const Atom jammed = jam(stack, list);
  const auto decoded = cue(stack, jammed);
  ASSERT_TRUE(decoded.has_value());
  Noun expected = list;
  Noun actual = *decoded;
  EXPECT_TRUE(unifying_equality::unifying_equality(stack, &expected, &actual));
}

}  // namespace
}  // namespace vm::serialization
