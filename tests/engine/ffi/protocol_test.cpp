/*
 * Checks the protocol helpers. random_belt reduces a 64-bit draw by the field prime and prints it,
 * and random_nonce_noun builds a nonce from five draws. parse_mine_result reads only the first
 * effect into a jammed poke and nonce, or into one of three error texts. The remaining tests check
 * the diagnostic text forms. ProtocolTest captures log events so a test can check which message a
 * parse emitted.
 */
#include "ffi/protocol.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/ffi/noun_builder.h"
#include "ffi/nonce.h"
#include "ffi/slab.h"
#include "vm/log.h"

namespace ffi::protocol {
namespace {

using namespace ffi::testing;

// Events of the engine log, recorded while a test runs.
struct ProtocolTest : ::testing::Test {
  // Each event keeps its level and message; the target is dropped.
  std::vector<std::pair<vm::log::Level, std::string>> events;
  void SetUp() override {
    vm::log::set_sink([this](const vm::log::Event& event) { events.emplace_back(event.level, std::string(event.message)); });
  }
  void TearDown() override { vm::log::set_sink({}); }
};

TEST(RandomBelt, ReducesOnceByTheFieldPrimeAndPrintsTheValue) {
  constexpr uint64_t p = nonce::kFieldPrime;
  const struct {
    uint64_t raw;
    uint64_t belt;
  } cases[] = {{0, 0}, {p - 1, p - 1}, {p, 0}, {UINT64_MAX, 0xffff'fffeULL}};
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(random_belt(c.raw), c.belt);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "random: " + std::to_string(c.belt) + "\n");
  }
}

TEST(RandomNonceNoun, PrintsFiveDrawsFirstDrawnLast) {
  ::testing::internal::CaptureStdout();
  const NounSlab nonce = random_nonce_noun();
  std::istringstream lines(::testing::internal::GetCapturedStdout());
  std::vector<uint64_t> printed;
  for (std::string line; std::getline(lines, line);) {
    ASSERT_TRUE(line.starts_with("random: ")) << line;
    printed.push_back(std::stoull(line.substr(8)));
  }
  ASSERT_EQ(printed.size(), 5u);
  Noun rest = nonce.root();
  // Counts i from 4 down to 1: the list holds the draws last-drawn first, and the first draw is
  // the atom ending the list.
  for (size_t i = 5; i-- > 1;) {
    ASSERT_TRUE(rest.is_cell());
    EXPECT_EQ(*rest.as_cell_unchecked().head().as_atom_unchecked().as_u64(), printed[i]);
    rest = rest.as_cell_unchecked().tail();
  }
  EXPECT_EQ(*rest.as_atom_unchecked().as_u64(), printed[0]);
}

// An effects slab whose root `build` makes.
template <class Build>
NounSlab effects(Build build) {
  NounSlab slab;
  // The root must be set inside the slab that holds the built nouns.
  slab.set_root(build(slab));
  return slab;
}

TEST_F(ProtocolTest, FoundBlockGivesPokeAndWinningNonce) {
  NounSlab expected;
  const Noun nonce = Cell::new_tuple(expected, {D(1), D(2), D(3)});
  const Noun poke = Cell::new_tuple(expected, {word(expected, "poke"), D(9)});
  const auto result = parse_mine_result(effects([&](NounSlab& s) {
    // Flag 0 marks a found block; the nonce and poke are copied from the expected slab so they can
    // be compared as jams.
    const Noun first = Cell::new_tuple(s, {word(s, "mine-result"), D(0), s.copy_into(nonce), s.copy_into(poke)});
    // Effects after the first are present only to show they are ignored.
    return Cell::new_tuple(s, {first, D(77), D(0)});
  }));
  ASSERT_TRUE(result);
  // Both outputs come back jammed, so equality with jam_of shows the nouns were kept unchanged.
  EXPECT_EQ(result->poke, jam_of(poke));
  EXPECT_EQ(result->nonce, jam_of(nonce));
  EXPECT_EQ(events.back(), std::make_pair(vm::log::Level::Info, std::string("Found block!")));
}

TEST_F(ProtocolTest, AnyOtherFlagGivesTheNextNonceAlone) {
  NounSlab expected;
  const Noun atom_nonce = D(42);
  const Noun cell_nonce = Cell::new_tuple(expected, {D(4), D(5)});
  for (const bool cell_flag : {false, true}) {
    // Flags 1 and 2, as atoms or as the head of a cell, all count as not found. Atom and cell
    // nonces are both returned jammed.
    for (const uint64_t flag : {1, 2}) {
      for (const Noun next : {atom_nonce, cell_nonce}) {
        const auto result = parse_mine_result(effects([&](NounSlab& s) {
          const Noun flag_noun = cell_flag ? Noun(Cell::new_(s, D(flag), D(0))) : Noun(D(flag));
          return Cell::new_(s, Cell::new_tuple(s, {word(s, "mine-result"), flag_noun, s.copy_into(next)}), D(0));
        }));
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->poke.empty());
        EXPECT_EQ(result->nonce, jam_of(next));
        EXPECT_EQ(events.back(), std::make_pair(vm::log::Level::Debug, std::string("didn't find block.")));
      }
    }
  }
}

TEST_F(ProtocolTest, NoEffectsIsAnEmptySuccess) {
  // An atom 0 root is an empty effects list: success with both outputs empty, plus a debug
  // message.
  const auto result = parse_mine_result(effects([](NounSlab&) { return D(0); }));
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->poke.empty());
  EXPECT_TRUE(result->nonce.empty());
  EXPECT_EQ(events.back(), std::make_pair(vm::log::Level::Debug, std::string("Mining failed - returned 0")));
}

TEST(ParseMineResult, FailsWithItsThreeTextsInReadingOrder) {
  const struct {
    const char* name;
    Noun (*build)(NounSlab&);
    const char* error;
  } cases[] = {
      {"root atom", [](NounSlab&) -> Noun { return D(5); }, "not a cell"},
      {"first effect %poke", [](NounSlab& s) -> Noun { return Cell::new_(s, word(s, "poke"), D(0)); },
       "result check failed"},
      {"first effect other atom", [](NounSlab& s) -> Noun { return Cell::new_(s, D(6), D(0)); }, "not a cell"},
      {"tail of first an atom",
       [](NounSlab& s) -> Noun { return Cell::new_(s, Cell::new_(s, word(s, "mine-result"), D(0)), D(0)); },
       "not a cell"},
      {"tag in capitals",
       [](NounSlab& s) -> Noun {
         return Cell::new_(s, Cell::new_tuple(s, {word(s, "MINE-RESULT"), D(1), D(2)}), D(0));
       },
       "result check failed"},
      {"tag with one more character",
       [](NounSlab& s) -> Noun {
         return Cell::new_(s, Cell::new_tuple(s, {word(s, "mine-results"), D(1), D(2)}), D(0));
       },
       "result check failed"},
      {"tag a cell",
       [](NounSlab& s) -> Noun {
         return Cell::new_(s, Cell::new_tuple(s, {Cell::new_(s, D(1), D(2)), D(1), D(2)}), D(0));
       },
       "result check failed"},
      {"found without [nonce poke]",
       [](NounSlab& s) -> Noun {
         // A found flag with a bare atom in place of [nonce poke] gives the prefixed "Invalid
         // result" text.
         return Cell::new_(s, Cell::new_tuple(s, {word(s, "mine-result"), D(0), D(7)}), D(0));
       },
       "Invalid result: not a cell"},
  };
  // An atom first effect fails as not a cell unless it is %poke, which fails the tag check
  // instead. A tag is matched exactly, with no case folding and no prefix matching.
  for (const auto& c : cases) {
    const auto result = parse_mine_result(effects(c.build));
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
  }
}

TEST(ParseMineResult, LooksAtTheFirstEffectOnly) {
  const auto result = parse_mine_result(effects([](NounSlab& s) -> Noun {
    const Noun first = Cell::new_tuple(s, {word(s, "mine-result"), D(1), D(3)});
    // A second well-formed effect does not replace the first one's nonce.
    return Cell::new_tuple(s, {first, D(5), D(7)});
  }));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->nonce, jam_of(D(3)));
}

TEST(MiningData, TextShowsTheNounTextsAndProofLength) {
  MiningData data;
  data.block_header.set_root(D(0));
  data.version.set_root(D(1));
  // A cell target shows that each field prints as the text form of its slab.
  data.target.set_root(Cell::new_(data.target, D(1), D(2)));
  data.pow_len = 64;
  EXPECT_EQ(mining_data_to_string(data),
            "block_header " + text_of(D(0)) + "\n version " + text_of(D(1)) + "\n target " +
                slab::slab_to_base64(data.target) + "\n pow_len 64");
}

TEST(NockMinerError, DiagnosticFormQuotesAndEscapes) {
  // The diagnostic form wraps the text in the variant's name and escapes quotes, backslashes and
  // newlines.
  EXPECT_EQ(debug_string(ErrorInfo{"result check failed"}), R"(ErrorInfo("result check failed"))");
  EXPECT_EQ(debug_string(CpuAffinityError{"a\"b\\c\n"}), R"(CpuAffinityError("a\"b\\c\n"))");
}

}  // namespace
}  // namespace ffi::protocol
