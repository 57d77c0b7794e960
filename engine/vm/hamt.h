#pragma once
// Noun-keyed hash array mapped tries on the NockStack.
//
// A key is routed by its mug, five bits a level (level d reads bits 5d .. 5d+4),
// and compared by unifying equality, so a lookup may rewrite the key word and the
// stored key to name the senior of two equal copies. At levels 0 to 4 a leaf
// holds exactly one pair; at level 5 (bits 25..29, the last five bits the 31-bit
// mug fills) a leaf is a bucket of any length. A trie is therefore at most six
// stems deep.
//
// A Hamt<T> is persistent: stems are popcount-compressed and never changed once
// built; insert copies the path from the root and returns a new trie, the old
// one stays valid. Nodes belong to the frame that allocated them; a trie kept
// across a frame pop is preserved first (`preserve`), and HamtIter walks its
// leaves.
//
// Values are any trivially copyable 8-byte type; preserving a Hamt<T> also needs
// `preserve(T&, NockStack&)`. A full stack raises the NockStack's OutOfMemory.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::hamt {

using mem::NockStack;
using noun::Noun;

// Deepest level; a leaf there is a bucket.
inline constexpr uint32_t MAX_LEVEL = 5;

// A value a trie can hold: one word, copied bitwise.
template <class T>
concept Word = std::is_trivially_copyable_v<T> && sizeof(T) == 8;

// A key and its value as they lie in a leaf.
template <class T>
struct Pair {
  Noun key;
  T value;
};
using RawPair = Pair<uint64_t>;

// --- layout --------------------------------------------------------------------
union Entry;

// A stem record: slot c is occupied iff `bitmap` bit c is set, and holds a child
// stem iff `typemap` bit c is set too (otherwise a leaf). The entry of slot c is
// buffer[popcount(bitmap & (2^c - 1))]; `buffer` is null while `bitmap` is 0.
struct Stem {
  uint32_t bitmap;
  uint32_t typemap;
  Entry* buffer;
};

// `len` pairs, in insertion order.
struct Leaf {
  uint64_t len;
  RawPair* pairs;
};

// One slot's content; `typemap` says which member is live.
union Entry {
  Stem stem;
  Leaf leaf;
};
static_assert(sizeof(Stem) == 16 && sizeof(Leaf) == 16 && sizeof(Entry) == 16);

// A walk's fixed stack of at most six (stem, next slot) positions.
class Path {
 public:
  struct Position {
    Stem* stem;
    uint32_t slot;
  };
  // An occupied slot's entry and whether it holds a child stem.
  struct Step {
    Entry* entry;
    bool is_stem;
  };

  // Fatal "assertion failed: traversal_depth <= 5" for a seventh level.
  void push(Stem* stem);
  // The next occupied slot in slot order, leaving exhausted stems; none once
  // the walk is over. A child stem is entered only if the caller pushes it.
  std::optional<Step> advance();

 private:
  // Fatal "Attempted to access uninitialized array element" on an unset position.
  Position& top();

  std::array<Position, MAX_LEVEL + 1> positions_{};
  int depth_ = -1;
};

// The untyped operations behind the templates: values travel as raw words.
namespace raw {

using PreserveValue = void (*)(uint64_t* value, NockStack& stack);

Stem* new_stem(NockStack& stack);
std::optional<uint64_t> lookup(NockStack& stack, Stem* root, Noun* key);
Stem* insert(NockStack& stack, Stem* root, Noun* key, uint64_t value);
void preserve(Stem*& root, NockStack& stack, PreserveValue preserve_value);

// Leaves of a persistent trie in slot order, depth first.
class Iter {
 public:
  explicit Iter(Stem* root);
  // The next leaf's pairs; none at the end.
  std::optional<std::span<const RawPair>> next();

 private:
  Path path_;
};

template <class T>
T from_word(uint64_t word) {
  return std::bit_cast<T>(word);
}

template <Word T>
  requires mem::Preserve<T>
void preserve_word(uint64_t* word, NockStack& stack) {
  T value = std::bit_cast<T>(*word);
  using mem::preserve;
  preserve(value, stack);
  *word = std::bit_cast<uint64_t>(value);
}

}  // namespace raw

// A persistent trie: a handle to its root stem record, copied freely. The
// default handle is null and reads as an empty trie.
template <Word T>
class Hamt {
 public:
  Hamt() = default;
  // An empty trie: a root record with no entries.
  static Hamt new_(NockStack& stack) { return Hamt(raw::new_stem(stack)); }
  static Hamt from_raw(Stem* root) { return Hamt(root); }
  Stem* root() const { return root_; }

  // The key's value, if present. *key may be rewritten to an equal noun.
  std::optional<T> lookup(NockStack& stack, Noun* key) const {
    return raw::lookup(stack, root_, key).transform(raw::from_word<T>);
  }
  // A new trie in which key maps to value; this one is unchanged.
  Hamt insert(NockStack& stack, Noun* key, T value) const {
    return Hamt(raw::insert(stack, root_, key, std::bit_cast<uint64_t>(value)));
  }

 private:
  explicit Hamt(Stem* root) : root_(root) {}
  Stem* root_ = nullptr;
};

// Copies every stem, leaf and pair of the top frame into the previous one, with
// its keys and values, and rewrites the handle. Starts the cleanup phase.
template <Word T>
  requires mem::Preserve<T>
void preserve(Hamt<T>& hamt, NockStack& stack) {
  Stem* root = hamt.root();
  raw::preserve(root, stack, &raw::preserve_word<T>);
  hamt = Hamt<T>::from_raw(root);
}

// Walks a trie's leaves in slot order, depth first, each as its slice of pairs.
// The trie must not be preserved or popped during the walk.
template <Word T>
class HamtIter {
  static_assert(sizeof(Pair<T>) == sizeof(RawPair) && offsetof(Pair<T>, value) == 8);

 public:
  explicit HamtIter(Hamt<T> hamt) : iter_(hamt.root()) {}
  std::optional<std::span<const Pair<T>>> next() {
    const auto leaf = iter_.next();
    if (!leaf) return std::nullopt;
    return std::span(reinterpret_cast<const Pair<T>*>(leaf->data()), leaf->size());
  }

 private:
  raw::Iter iter_;
};

}  // namespace vm::hamt
