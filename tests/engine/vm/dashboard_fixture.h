#pragma once
// A hand-assembled tree of jettable cores, registered the way a kernel does it:
// by running formulas whose %fast hints carry the clues.
//
//   root   [[1 42] 0]                     chum [%k 138], parent formula [1 0]
//   one    [[1 1] 0 root]                 chum %one, parent formula [0 7]
//   two    [[1 2] 0 one]                  chum %two, parent formula [11 %data [0 7]]
//   gate   [[4 0 6] sample two]           chum %inc, parent formula [0 7]
//
// The gate's arm increments its sample; the hot row k138/one/two/inc jets it.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/vm/nock_fixture.h"
#include "vm/interpreter.h"
#include "vm/jets/hot.h"
#include "vm/jets/util.h"
#include "vm/jets/warm.h"

namespace vm::testing {

inline constexpr uint64_t TERM_FAST = 0x74736166;
inline constexpr uint64_t TERM_ONE = 0x656e6f;
inline constexpr uint64_t TERM_TWO = 0x6f7774;
inline constexpr uint64_t TERM_INC = 0x636e69;
inline constexpr uint64_t TERM_DATA = 0x61746164;

// Counts its calls; gives sample + 1, or sample + 2 when it is told to be wrong.
struct IncJet {
  static inline int calls = 0;
  static inline bool wrong = false;
  static jets::JetResult run(interpreter::Context& context, noun::Noun subject) {
    ++calls;
    const auto sample = jets::util::slot(subject, 6);
    if (!sample || !sample->is_atom()) return std::unexpected(jets::BAIL_EXIT);
    const noun::Atom next = interpreter::inc(context.stack, sample->as_atom_unchecked());
    return wrong ? interpreter::inc(context.stack, next) : next;
  }
};

inline constexpr jets::hot::HotPathElement INC_PATH[] = {jets::hot::k138, "one", "two", "inc"};
inline constexpr jets::hot::HotEntry INC_ROWS[] = {{INC_PATH, 1, IncJet::run}};

// Keeps what the hints print: slogged tanks with their priorities and the
// texts of flogged cords.
class RecordingSlogger : public interpreter::Slogger {
 public:
  void slog(mem::NockStack&, uint64_t priority, noun::Noun tank) override {
    slogs.emplace_back(priority, tank);
  }
  void flog(mem::NockStack&, noun::Noun cord) override { flogs.push_back(cord_text(cord)); }

  static std::string cord_text(noun::Noun cord) {
    std::string text;
    const noun::Atom atom = cord.as_atom_unchecked();
    for (uint64_t word : atom.as_bitslice().words()) {
      for (int byte = 0; byte < 8; ++byte) text.push_back(static_cast<char>(word >> (8 * byte)));
    }
    return text.substr(0, text.find_last_not_of('\0') + 1);
  }

  std::vector<std::pair<uint64_t, noun::Noun>> slogs;
  std::vector<std::string> flogs;
};

class DashboardFixture : public NockFixture {
 protected:
  DashboardFixture() {
    auto slogger = std::make_unique<RecordingSlogger>();
    printed = slogger.get();
    context.slogger = std::move(slogger);
    IncJet::calls = 0;
    IncJet::wrong = false;
    root = T(T(1, 42), 0);
    one = T(T(1, 1), 0, root);
    two = T(T(1, 2), 0, one);
  }

  noun::Noun gate(uint64_t sample) { return T(T(4, 0, 6), sample, two); }
  noun::Noun root_chum() { return T(0x6b, 138); }
  noun::Noun inc_path() { return jets::hot::path_noun(context.stack, INC_PATH); }

  // Runs [11 [%fast [1 chum parent-formula 0]] [1 core]]: the product is the
  // core, registered on the way out.
  interpreter::Result fast(noun::Noun chum, noun::Noun parent_formula, noun::Noun core) {
    const noun::Noun clue = T(chum, parent_formula, 0);
    return run(noun::D(0), T(11, T(TERM_FAST, 1, clue), 1, core));
  }

  // Installs the hot rows and registers the whole tree.
  void register_tree() {
    context.hot = jets::hot::Hot::init(context.stack, INC_ROWS);
    ASSERT_TRUE(fast(root_chum(), T(1, 0), root));
    ASSERT_TRUE(fast(noun::D(TERM_ONE), T(0, 7), one));
    ASSERT_TRUE(fast(noun::D(TERM_TWO), T(11, TERM_DATA, 0, 7), two));
    ASSERT_TRUE(fast(noun::D(TERM_INC), T(0, 7), gate(0)));
  }

  // Lists the row k138/one/two/inc as a test jet.
  void make_inc_a_test_jet() {
    noun::Noun path = inc_path();
    context.test_jets = context.test_jets.insert(context.stack, &path, noun::D(0));
  }

  RecordingSlogger* printed = nullptr;
  noun::Noun root;
  noun::Noun one;
  noun::Noun two;
};

}  // namespace vm::testing
