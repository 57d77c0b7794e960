// Random noun DAGs built across frames, preserved, popped and unified, checked
// against a plain hash-consed model after every step.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "vm/mem.h"
#include "vm/mug.h"
#include "vm/noun.h"
#include "vm/unifying_equality.h"

namespace vm {
namespace {

using mem::NockStack;
using noun::Atom;
using noun::Cell;
using noun::Noun;

// Structurally equal nodes share one index, so model equality is index equality.
class Model {
 public:
  // A node is either a cell with head and tail indices or an atom with its words. The unused part
  // stays empty or zero, so the intern key is exact.
  struct Node {
    bool cell;
    std::vector<uint64_t> words;  // an atom's words, normal form
    size_t head = 0, tail = 0;
  };

  size_t atom(std::vector<uint64_t> words) {
    while (words.size() > 1 && words.back() == 0) words.pop_back();
    return intern({false, std::move(words)});
  }
  size_t cell(size_t head, size_t tail) { return intern({true, {}, head, tail}); }
  const Node& operator[](size_t index) const { return nodes_[index]; }

 private:
  size_t intern(Node node) {
    const auto key = std::make_tuple(node.cell, node.words, node.head, node.tail);
    // try_emplace returns the index of an existing equal node, so each node is stored once and
    // equal structures get equal indices.
    const auto [it, added] = index_.try_emplace(key, nodes_.size());
    if (added) nodes_.push_back(std::move(node));
    return it->second;
  }
  std::vector<Node> nodes_;
  std::map<std::tuple<bool, std::vector<uint64_t>, size_t, size_t>, size_t> index_;
};

Noun build_atom(NockStack& stack, const std::vector<uint64_t>& words) {
  // The words are passed as raw bytes, least significant word first.
  return Atom::from_le_bytes(stack, {reinterpret_cast<const uint8_t*>(words.data()),
                                     words.size() * 8});
}

// A fresh copy of a model node, sharing within itself as the model does.
Noun build(NockStack& stack, const Model& model, size_t root) {
  std::map<size_t, Noun> built;
  std::vector<size_t> work{root};
  while (!work.empty()) {
    const size_t index = work.back();
    const Model::Node& node = model[index];
    if (built.contains(index)) {
      work.pop_back();
    } else if (!node.cell) {
      built[index] = build_atom(stack, node.words);
      work.pop_back();
    } else if (built.contains(node.head) && built.contains(node.tail)) {
      built[index] = Cell::new_(stack, built[node.head], built[node.tail]);
      work.pop_back();
    } else {
      // A cell whose children aren't built yet pushes them and stays on the work list, to be built
      // when it is seen again. Because built holds each index once, a model node used twice
      // becomes one shared noun.
      work.push_back(node.head);
      work.push_back(node.tail);
    }
  }
  return built[root];
}

// Walks the noun and the model together. Each (raw noun, index) pair is checked once, so shared
// parts cost one visit. An atom must match word for word, and must be direct exactly when it is
// one word no larger than DIRECT_MAX.
bool matches(Noun root, const Model& model, size_t root_index) {
  std::set<std::pair<uint64_t, size_t>> seen;
  std::vector<std::pair<Noun, size_t>> work{{root, root_index}};
  while (!work.empty()) {
    const auto [noun, index] = work.back();
    work.pop_back();
    if (!seen.insert({noun.raw(), index}).second) continue;
    const Model::Node& node = model[index];
    if (node.cell) {
      if (!noun.is_cell()) return false;
      work.push_back({noun.as_cell_unchecked().head(), node.head});
      work.push_back({noun.as_cell_unchecked().tail(), node.tail});
      continue;
    }
    if (!noun.is_atom()) return false;
    const Atom atom = noun.as_atom_unchecked();
    const auto words = atom.as_bitslice().words();
    if (!std::equal(words.begin(), words.end(), node.words.begin(), node.words.end())) return false;
    if (atom.is_direct() != (words.size() == 1 && words[0] <= noun::DIRECT_MAX)) return false;
  }
  return true;
}

// A noun paired with the index of the model node it must match.
struct Entry {
  Noun noun;
  size_t model;
};

// levels_ mirrors the stack's frames, bottom first. Each entry was allocated in its level's frame,
// or preserved into it from the frame above. Each round randomly pushes or pops a frame, grows
// nouns, compares copies or takes mugs.
class DagRun {
 public:
  explicit DagRun(uint32_t seed) : random_(seed) {}

  void run(int rounds) {
    for (int round = 0; round < rounds; ++round) {
      switch (random_() % 5) {
        case 0: if (levels_.size() < 8) push_frame(); break;
        case 1: if (levels_.size() > 1) pop_frame(); break;
        case 2: grow(40); break;
        case 3: compare(30); break;
        case 4: mug(20); break;
      }
    }
    while (levels_.size() > 1) pop_frame();
    verify();
  }

 private:
  uint64_t pick(uint64_t bound) { return random_() % bound; }
  size_t pool_size() const {
    size_t total = 0;
    for (const auto& level : levels_) total += level.size();
    return total;
  }
  // (level, index) of a random entry; the pool must not be empty.
  std::pair<size_t, size_t> any_position() {
    // Picks uniformly over all entries, then walks the levels, subtracting each level's size until
    // the index falls inside one.
    size_t at = pick(pool_size());
    for (size_t level = 0;; ++level) {
      if (at < levels_[level].size()) return {level, at};
      at -= levels_[level].size();
    }
  }
  Entry& at(std::pair<size_t, size_t> position) {
    return levels_[position.first][position.second];
  }
  Entry& any_entry() { return at(any_position()); }

  // There are four kinds of atom: a small number, a one-word value below 2^63, a one-word value
  // with the top bit set, or two to four words whose last word is made odd so the word count is
  // exact.
  size_t random_atom_model() {
    switch (pick(4)) {
      case 0: return model_.atom({pick(10)});
      case 1: return model_.atom({random_() >> 1});
      case 2: return model_.atom({random_() | (uint64_t{1} << 63)});
      default: {
        std::vector<uint64_t> words(2 + pick(3));
        for (auto& word : words) word = pick(3) == 0 ? 0 : random_();
        words.back() |= 1;
        return model_.atom(std::move(words));
      }
    }
  }

  void grow(int count) {
    for (int i = 0; i < count; ++i) {
      // Until the pool has 4 entries only atoms are made. After that, a third each are new atoms,
      // new cells over any two entries, and fresh copies of an existing model node. New nouns go
      // in the top level because they are allocated in the top frame.
      const uint64_t kind = pool_size() < 4 ? 0 : pick(3);
      if (kind == 0) {
        const size_t index = random_atom_model();
        levels_.back().push_back({build(stack_, model_, index), index});
      } else if (kind == 1) {
        const Entry head = any_entry();
        const Entry tail = any_entry();
        levels_.back().push_back(
            {Cell::new_(stack_, head.noun, tail.noun), model_.cell(head.model, tail.model)});
      } else {
        const size_t index = any_entry().model;
        levels_.back().push_back({build(stack_, model_, index), index});
      }
    }
  }

  void compare(int count) {
    for (int i = 0; i < count && pool_size() >= 2; ++i) {
      // Mostly a fresh copy against its original, so that equal pairs are common.
      const auto source = any_position();
      const size_t copied = at(source).model;
      levels_.back().push_back({build(stack_, model_, copied), copied});
      // at(source) is looked up only after the push_back, because the push may move the top
      // level's entries.
      Entry& first = levels_.back().back();
      Entry& second = pick(3) == 0 ? any_entry() : at(source);
      // Both nouns are passed by pointer, so both are checked against their models afterwards. The
      // answer must agree with whether the two model indices are equal.
      const bool equal = unifying_equality::unifying_equality(stack_, &first.noun, &second.noun);
      ASSERT_EQ(equal, first.model == second.model);
      ASSERT_TRUE(matches(first.noun, model_, first.model));
      ASSERT_TRUE(matches(second.noun, model_, second.model));
    }
  }

  void mug(int count) {
    for (int i = 0; i < count && pool_size() > 0; ++i) {
      const Entry entry = any_entry();
      const uint32_t value = mug::mug_u32(stack_, entry.noun);
      // The first mug taken for a model index is stored, and every later mug of an equal noun,
      // from any copy, must match it.
      const auto [it, added] = mugs_.try_emplace(entry.model, value);
      ASSERT_EQ(it->second, value);
    }
  }

  void push_frame() {
    // The new frame gets 0 to 2 slots, and a new level holds its entries.
    stack_.frame_push(pick(3));
    levels_.emplace_back();
  }

  // Keeps about half of the top level, then overwrites the dropped frame's
  // memory so that any reference left into it is caught.
  void pop_frame() {
    std::vector<Entry> survivors;
    for (Entry& entry : levels_.back()) {
      if (pick(2) == 0) survivors.push_back(entry);
    }
    // Survivors are preserved into the frame below before the pop. A noun that already lives in
    // that frame must come back as the same pointer.
    for (Entry& entry : survivors) mem::preserve(entry.noun, stack_);
    Noun older = levels_[levels_.size() - 2].empty() ? Noun() : levels_[levels_.size() - 2][0].noun;
    const Noun older_before = older;
    mem::preserve(older, stack_);
    ASSERT_TRUE(older.is_same(older_before));
    const auto [low, high] = stack_.frame_region();
    stack_.frame_pop();
    std::memset(const_cast<uint64_t*>(low), 0xa5, (high - low) * 8);
    levels_.pop_back();
    // Survivors join the level below, matching where preserve put them.
    levels_.back().insert(levels_.back().end(), survivors.begin(), survivors.end());
    verify();
  }

  void verify() {
    for (const auto& level : levels_) {
      for (const Entry& entry : level) ASSERT_TRUE(matches(entry.noun, model_, entry.model));
    }
  }

  std::mt19937_64 random_;
  // 2^22 words hold every frame and noun of one run.
  NockStack stack_{1 << 22, 0};
  Model model_;
  // Starts with one level, for the bottom frame.
  std::vector<std::vector<Entry>> levels_{1};
  // Maps each model index to the first mug taken for it.
  std::map<size_t, uint32_t> mugs_;
};

TEST(NounDagTest, PreservedUnifiedDagsMatchTheModel) {
  // Six seeds of 200 rounds each, with SCOPED_TRACE naming the seed of a failing run.
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    DagRun(seed).run(200);
  }
}

}  // namespace
}  // namespace vm
