#include "vm/serialization.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "vm/mug.h"
#include "vm/panic.h"

namespace vm::serialization {
namespace {

using bitslice::low_bits;
using interpreter::Error;
using interpreter::exit_error;
using interpreter::Mote;
using mem::NockStack;
using noun::Cell;
using noun::CellMemory;
using noun::IndirectAtom;

// ---------------------------------------------------------------- writing --

// Starts loading an allocated noun's memory; jam's walk is bound by such loads.
void prefetch(Noun noun) {
  if (noun.is_allocated()) __builtin_prefetch(noun.as_allocated_unchecked().to_raw_pointer());
}

// The output stream: a zeroed indirect atom in the work frame that doubles when
// full, so that only 1 bits are ever written.
class BitWriter {
 public:
  explicit BitWriter(NockStack& stack) : stack_(stack) { allocate(8); }

  uint64_t cursor() const { return cursor_; }

  // Room for `bits` more bits.
  void reserve(uint64_t bits) {
    if (bits > capacity_ * 64 - cursor_) [[unlikely]] grow(bits);
  }
  // The low n <= 64 bits of `value`, which has no bit above them; reserved.
  void write(uint64_t value, uint64_t n) {
    const uint64_t word = cursor_ >> 6;
    const uint64_t shift = cursor_ & 63;
    words_[word] |= value << shift;
    if (shift != 0 && shift + n > 64) words_[word + 1] |= value >> (64 - shift);
    cursor_ += n;
  }
  void skip(uint64_t n) { cursor_ += n; }
  // Takes back everything written from `position` on.
  void rewind(uint64_t position) {
    if (position == cursor_) return;
    const uint64_t first = position >> 6;
    const uint64_t end = (cursor_ + 63) >> 6;
    words_[first] &= low_bits(position & 63);
    if (end > first + 1) std::memset(words_ + first + 1, 0, (end - first - 1) * 8);
    cursor_ = position;
  }
  // The first `bits` bits of `source`; reserved.
  void write_words(const uint64_t* source, uint64_t bits) {
    for (; bits >= 64; bits -= 64) write(*source++, 64);
    if (bits != 0) write(*source & low_bits(bits), bits);
  }

  Atom finish() const { return atom_.normalize_as_atom(); }

 private:
  void allocate(uint64_t words) {
    auto [atom, data] = IndirectAtom::new_zeroed(stack_, words);
    atom_ = atom;
    words_ = data;
    capacity_ = words;
  }
  void grow(uint64_t bits) {
    const uint64_t* old = words_;
    const uint64_t used = (cursor_ + 63) / 64;
    allocate(std::max(capacity_ * 2, (cursor_ + bits + 63) / 64));
    std::memcpy(words_, old, used * 8);
  }

  NockStack& stack_;
  IndirectAtom atom_ = IndirectAtom::from_raw_pointer(nullptr);
  uint64_t* words_ = nullptr;
  uint64_t capacity_ = 0;
  uint64_t cursor_ = 0;
};

// Tag bits in stream order, as the low bits of a word.
struct Tag {
  uint64_t bits;
  uint64_t length;
};
constexpr Tag ATOM_TAG{0b0, 1};
constexpr Tag CELL_TAG{0b01, 2};
constexpr Tag BACKREF_TAG{0b11, 2};

// tag, then mat(value).
void write_tagged(BitWriter& out, Tag tag, Atom value) {
  const uint64_t b = met0_usize(value);
  if (b == 0) {
    out.reserve(tag.length + 1);
    out.write(tag.bits | (uint64_t{1} << tag.length), tag.length + 1);
    return;
  }
  const uint64_t c = met0_u64_to_usize(b);
  const uint64_t length_code = 1 | ((b & low_bits(c - 1)) << 1);
  const uint64_t total = tag.length + 2 * c + b;
  out.reserve(total);
  if (total <= 64) {
    const uint64_t data = value.as_noun().raw();
    out.write(tag.bits | (length_code << (tag.length + c)) | (data << (tag.length + 2 * c)), total);
    return;
  }
  out.write(tag.bits, tag.length);
  out.skip(c);
  out.write(length_code, c);
  if (value.is_direct()) {
    out.write(value.as_noun().raw(), b);
  } else {
    out.write_words(value.as_indirect()->data(), b);
  }
}

// Whether two nouns are equal, when at most COMPARE_BUDGET cells may be looked
// at. Cells of one mug are mostly equal and small, or differ near the top.
enum class Likeness : uint8_t { Equal, Unequal, Unknown };
constexpr uint64_t COMPARE_BUDGET = 64;

bool atoms_equal(Noun a, Noun b) {
  if (a.is_same(b)) return true;
  if (!a.is_indirect() || !b.is_indirect()) return false;
  const auto x = a.as_indirect_unchecked().as_slice();
  const auto y = b.as_indirect_unchecked().as_slice();
  return std::ranges::equal(x, y);
}

bool mugs_differ(Noun a, Noun b) {
  const auto x = a.as_allocated_unchecked().cached_mug();
  const auto y = b.as_allocated_unchecked().cached_mug();
  return x && y && *x != *y;
}

Likeness compare_briefly(Noun a, Noun b) {
  // Each cell looked at adds at most two pairs. Raw words, so that the
  // array is left unset.
  struct Pair {
    uint64_t x;
    uint64_t y;
  };
  Pair pending[2 * COMPARE_BUDGET + 1];
  uint64_t count = 0;
  uint64_t cells = 0;
  pending[count++] = {a.raw(), b.raw()};
  while (count > 0) {
    const Noun x = Noun::from_raw(pending[count - 1].x);
    const Noun y = Noun::from_raw(pending[count - 1].y);
    --count;
    if (x.is_same(y)) continue;
    if (x.is_cell() != y.is_cell()) return Likeness::Unequal;
    if (x.is_atom()) {
      if (!atoms_equal(x, y)) return Likeness::Unequal;
      continue;
    }
    if (mugs_differ(x, y)) return Likeness::Unequal;
    if (++cells > COMPARE_BUDGET) return Likeness::Unknown;
    const Cell p = x.as_cell_unchecked();
    const Cell q = y.as_cell_unchecked();
    pending[count++] = {p.tail().raw(), q.tail().raw()};
    pending[count++] = {p.head().raw(), q.head().raw()};
  }
  return Likeness::Equal;
}

// Multiplicative hashing: the high bits of the product are well mixed, and a
// slot's home is taken from them.
constexpr uint64_t GOLDEN = 0x9e37'79b9'7f4a'7c15;
uint64_t hash_word(uint64_t word) { return word * GOLDEN; }
uint64_t hash_pair(uint64_t head, uint64_t tail) {
  const uint64_t mixed = (head ^ std::rotl(tail, 29)) * GOLDEN;
  return (mixed ^ (mixed >> 29)) * GOLDEN;
}

// An atom's key in jam's tables: a direct atom's 31 high bits of its
// multiplicative hash, an indirect atom's mug. A direct atom never equals an
// indirect one.
uint32_t atom_hash(NockStack& stack, Atom atom) {
  if (atom.is_direct()) return static_cast<uint32_t>(hash_word(atom.as_noun().raw()) >> 33);
  const auto mug = mug::get_mug(atom);
  return mug ? *mug : mug::mug_u32(stack, atom);
}

// What jam has written: (noun, position) slots keyed by a 31-bit hash, equal
// for equal nouns, with linear probing: a cell's mug, or an atom's `atom_hash`.
// An empty slot holds the atom 0, which is never entered.
//
// A table kept on the work stack is alone on the work frame's lightweight
// stack and doubles in place there: the old table leaves no garbage behind,
// which matters for the one table that grows with the noun. A table kept in
// the work frame's allocations simply leaves its old slots behind.
class JamTable {
 public:
  enum class Home : uint8_t { Allocations, WorkStack };

  // A slot holds a hash and a position below 2^33 bits in one word.
  static constexpr uint64_t POSITION_BITS = 33;
  static constexpr uint64_t POSITION_LIMIT = (uint64_t{1} << POSITION_BITS) - 1;

  JamTable(NockStack& stack, Home where) : stack_(stack), home_(where) {
    constexpr uint64_t initial_slots = 1 << 10;
    if (where == Home::Allocations) {
      use(reinterpret_cast<Slot*>(stack_.raw_alloc(initial_slots * 2)), initial_slots);
      return;
    }
    uint64_t* first = stack_.push<uint64_t>();
    step_ = stack_.push<uint64_t>() - first;
    base_ = step_ > 0 ? first : first + 1;
    stack_.push_words(initial_slots * 2 - 2);
    use(reinterpret_cast<Slot*>(block(0, initial_slots * 2)), initial_slots);
  }

  // The position of a noun equal to `key`.
  std::optional<uint64_t> find(Noun key, uint32_t hash) {
    for (uint64_t i = home(hash);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.noun.raw() == 0) {
        missed_at_ = i;
        return std::nullopt;
      }
      if (slot.hash() != hash) continue;
      if (slot.noun.is_same(key)) return slot.position();
      if (key.is_atom()) {
        if (atoms_equal(key, slot.noun)) return slot.position();
        continue;
      }
      switch (compare_briefly(key, slot.noun)) {
        case Likeness::Equal: return slot.position();
        case Likeness::Unequal: continue;
        case Likeness::Unknown: gave_up_ = true; return std::nullopt;
      }
    }
  }
  // Whether a comparison of two cells of one mug went too deep to finish: as
  // on the suffixes of a long list, whose mugs cycle.
  bool gave_up() const { return gave_up_; }
  bool empty() const { return count_ == 0; }
  // For a key that find has just missed, at a position of at most POSITION_LIMIT.
  void insert(Noun key, uint32_t hash, uint64_t position) {
    const Slot entry{key, uint64_t{hash} << POSITION_BITS | position};
    ++count_;
    if (count_ * 5 <= (mask_ + 1) * 4) {
      // The empty slot where the miss ended.
      slots_[missed_at_] = entry;
      return;
    }
    if (home_ == Home::Allocations) {
      grow_in_allocations();
    } else {
      grow_on_work_stack();
    }
    place(entry);
  }

  // Gives a table on the work stack back.
  void release() {
    if (home_ == Home::WorkStack) stack_.pop_words((mask_ + 1) * 2);
  }

  // Starts loading the nouns of this hash that `key` would be compared with.
  void prefetch_likes(Noun key, uint32_t hash) const {
    for (uint64_t i = home(hash); slots_[i].noun.raw() != 0; i = (i + 1) & mask_) {
      if (slots_[i].hash() == hash && !slots_[i].noun.is_same(key)) prefetch(slots_[i].noun);
    }
  }
  // Starts loading the slots where a noun of this hash would be found: three
  // lines of them, as probes run past the home line when the table is full.
  void prefetch_slot(uint32_t hash) const {
    const uint64_t at = home(hash);
    for (uint64_t line = 0; line < 3; ++line) __builtin_prefetch(&slots_[(at + 4 * line) & mask_]);
  }
  // Calls f on every noun entered. The nouns lie far apart: each is asked
  // for a few slots ahead.
  template <class F>
  void for_each_noun(F f) const {
    constexpr uint64_t ahead = 16;
    for (uint64_t i = 0; i <= mask_; ++i) {
      if (i + ahead <= mask_) prefetch(slots_[i + ahead].noun);
      if (slots_[i].noun.raw() != 0) f(slots_[i].noun);
    }
  }

 private:
  // A slot's home is given by the high hash bits, so a table keeps its
  // entries in hash order and doubling it writes the new one front to back.
  // The slot holds its noun's hash, so neither a probe nor a doubling touches
  // the noun's memory.
  struct Slot {
    Noun noun;
    uint64_t hash_position;
    uint32_t hash() const { return static_cast<uint32_t>(hash_position >> POSITION_BITS); }
    uint64_t position() const { return hash_position & POSITION_LIMIT; }
  };
  uint64_t home(uint32_t hash) const { return (uint64_t{hash} << 33) >> shift_; }

  static void clear(Slot* slots, uint64_t count) { std::memset(static_cast<void*>(slots), 0, count * sizeof(Slot)); }
  void use(Slot* slots, uint64_t count) {
    clear(slots, count);
    adopt(slots, count);
  }
  void adopt(Slot* slots, uint64_t count) {
    slots_ = slots;
    mask_ = count - 1;
    shift_ = static_cast<uint64_t>(std::countl_zero(mask_));
  }
  void place(Slot entry) {
    uint64_t i = home(entry.hash());
    while (slots_[i].noun.raw() != 0) i = (i + 1) & mask_;
    slots_[i] = entry;
  }
  // Moves the entries of old slots [from, to) into the table, emptying each
  // slot as it is taken. The old slots come nearly in home order, so most land
  // in or just past the run of slots last filled: a home inside that run, all
  // of whose slots are taken, is probed from its end.
  void rehash(Slot* old, uint64_t from, uint64_t to) {
    uint64_t run_start = 0;
    uint64_t run_length = 0;
    for (uint64_t i = from; i < to; ++i) {
      const Slot entry = old[i];
      if (entry.noun.raw() == 0) continue;
      clear(&old[i], 1);
      const uint64_t entry_home = home(entry.hash());
      const bool in_run = ((entry_home - run_start) & mask_) < run_length;
      if (!in_run) run_start = entry_home;
      uint64_t at = in_run ? (run_start + run_length) & mask_ : entry_home;
      while (slots_[at].noun.raw() != 0) at = (at + 1) & mask_;
      slots_[at] = entry;
      run_length = ((at - run_start) & mask_) + 1;
    }
  }
  void grow_in_allocations() {
    Slot* old = slots_;
    const uint64_t old_slots = mask_ + 1;
    use(reinterpret_cast<Slot*>(stack_.raw_alloc(old_slots * 4)), old_slots * 2);
    rehash(old, 0, old_slots);
  }

  // Blocks by their distance in words from the base of the lightweight stack,
  // whichever way it grows; each block reads upward in memory.
  uint64_t* block(uint64_t offset, uint64_t words) const {
    return step_ > 0 ? base_ + offset : base_ - offset - words;
  }
  // Doubles in place, so that the old table and the new never take room side
  // by side. The old slots go to the upper half of the new table (growing
  // west, they are there already) and are taken from it in order into the
  // whole. An entry from old slot i, whose old home h is at most i, has its new
  // home at 2h or 2h + 1, at most the slot it was taken from, and is probed
  // past only entries placed before it, each at most where it came from: so it
  // lands at most where it was taken from, and nothing not yet taken is
  // overwritten. The run of entries at the front may hold homes that wrap round
  // from the end: it is set aside first and placed last.
  void grow_on_work_stack() {
    const uint64_t old_slots = mask_ + 1;
    stack_.push_words(old_slots * 2);
    Slot* table = reinterpret_cast<Slot*>(block(0, old_slots * 4));
    Slot* upper = table + old_slots;
    if (slots_ != upper) std::memcpy(static_cast<void*>(upper), slots_, old_slots * sizeof(Slot));
    clear(table, old_slots);
    uint64_t front = 0;
    while (upper[front].noun.raw() != 0) ++front;
    Slot* aside = reinterpret_cast<Slot*>(stack_.raw_alloc(front * 2));
    std::memcpy(static_cast<void*>(aside), upper, front * sizeof(Slot));
    clear(upper, front);
    adopt(table, old_slots * 2);
    rehash(upper, front, old_slots);
    for (uint64_t i = 0; i < front; ++i) place(aside[i]);
  }

  NockStack& stack_;
  Home home_;
  Slot* slots_ = nullptr;
  uint64_t mask_ = 0;
  uint64_t shift_ = 64;
  uint64_t count_ = 0;
  uint64_t missed_at_ = 0;
  bool gave_up_ = false;
  // The lightweight stack's base and growth direction (+1 or -1 words).
  uint64_t* base_ = nullptr;
  std::ptrdiff_t step_ = 1;
};

// Jam's tables: atoms apart, since few are ever entered and most atoms then
// need no probe at all.
struct JamTables {
  JamTable atoms;
  JamTable cells;
};

void write_atom(NockStack& stack, JamTables& tables, BitWriter& out, Atom atom) {
  const uint64_t bits = met0_usize(atom);
  const uint64_t position = out.cursor();
  // A position at least as long as the atom is never worth a backreference;
  // every recorded position is at least 2 bits long.
  const bool may_enter = met0_u64_to_usize(position) < bits;
  if (bits <= 2 || (!may_enter && tables.atoms.empty())) {
    write_tagged(out, ATOM_TAG, atom);
    return;
  }
  const uint32_t hash = atom_hash(stack, atom);
  // Only atoms longer than their position are entered, so a hit is shorter.
  if (const auto earlier = tables.atoms.find(atom, hash)) {
    write_tagged(out, BACKREF_TAG, noun::DirectAtom::new_unchecked(*earlier));
    return;
  }
  if (may_enter) tables.atoms.insert(atom, hash, position);
  write_tagged(out, ATOM_TAG, atom);
}

// While a walk by mug runs, the metadata word of each cell it has walked into
// carries WALKED, so that the cell met again is not walked into twice, and,
// once the cell is written, the position of an equal noun plus one in the 31
// bits below: a cell met again is then written without a lookup. Both live in
// the high half, which the mug leaves alone, and are taken off before the
// walk returns or fails.
constexpr uint64_t WALKED = uint64_t{1} << 63;
constexpr uint64_t NOTE_SHIFT = 32;
constexpr uint64_t NOTE_MASK = (uint64_t{1} << 31) - 1;

void unmark(Noun cell) { cell.as_allocated_unchecked().metadata() &= ~uint64_t{0} >> NOTE_SHIFT; }

// The position noted in a walked cell's metadata word, plus one; 0 for none.
uint64_t noted(uint64_t metadata) { return (metadata >> NOTE_SHIFT) & NOTE_MASK; }
// Notes where an equal of a walked cell was written, when it fits.
void note(Noun cell, uint64_t position) {
  if (position < NOTE_MASK) cell.as_allocated_unchecked().metadata() |= (position + 1) << NOTE_SHIFT;
}

// Nouns in chunks of the work frame's allocations, last in first out. A chunk
// is kept once opened, so a stack that goes back and forth across a chunk's
// edge allocates nothing more.
class NounChunks {
 public:
  explicit NounChunks(NockStack& stack) : stack_(stack) {}

  void push(Noun noun) {
    if (top_ == end_) [[unlikely]] enter_next_chunk();
    *top_++ = noun.raw();
  }
  // Not empty.
  Noun pop() {
    if (top_ == begin_) [[unlikely]] enter_previous_chunk();
    return Noun::from_raw(*--top_);
  }
  template <class F>
  void for_each(F f) const {
    for (const Chunk* chunk = chunk_; chunk != nullptr; chunk = chunk->previous) {
      const uint64_t* end = chunk == chunk_ ? top_ : chunk->words + CHUNK_NOUNS;
      for (const uint64_t* word = chunk->words; word != end; ++word) f(Noun::from_raw(*word));
    }
  }

 private:
  static constexpr uint64_t CHUNK_NOUNS = 1022;
  struct Chunk {
    Chunk* previous;
    Chunk* next;
    uint64_t words[CHUNK_NOUNS];
  };

  void enter_next_chunk() {
    Chunk* next = chunk_ == nullptr ? nullptr : chunk_->next;
    if (next == nullptr) {
      next = reinterpret_cast<Chunk*>(stack_.raw_alloc(sizeof(Chunk) / 8));
      next->previous = chunk_;
      next->next = nullptr;
      if (chunk_ != nullptr) chunk_->next = next;
    }
    enter(next);
    top_ = begin_;
  }
  void enter_previous_chunk() {
    enter(chunk_->previous);
    top_ = end_;
  }
  void enter(Chunk* chunk) {
    chunk_ = chunk;
    begin_ = chunk->words;
    end_ = chunk->words + CHUNK_NOUNS;
  }

  NockStack& stack_;
  Chunk* chunk_ = nullptr;
  uint64_t* begin_ = nullptr;
  uint64_t* top_ = nullptr;
  uint64_t* end_ = nullptr;
};

// The walk by mug: depth first, deciding at each cell whether it repeats one
// written earlier by comparing it with those of its mug. On ordinary nouns the
// fastest walk. None once a comparison goes too deep, as it would on a long
// list whose suffixes' mugs cycle, each costing the whole list, or once the
// output passes the positions a table slot holds; the frame then holds garbage.
//
// The table is far bigger than any cache, so the walk runs in two stages a
// window apart. The walker goes ahead in stream order: it marks each cell it
// walks into, pushes the cell's tail, takes its head next and starts loading
// its table slot; a cell already marked is not walked into again. The writer
// follows up to WINDOW nouns behind, finds each one in a slot that has arrived
// meanwhile, and writes it. The walker takes every unmarked cell for new; when
// the writer finds one equal to an earlier cell, what the walker took from
// inside it is dropped. A marked cell needs no such guess: it is noted with the
// position of its equal once written, and otherwise its equal is in the table
// by the time the writer reaches it, since a cell whose walk was dropped lies
// inside one whose equal, and so an equal of each of its parts, was written
// earlier.
class MugWalk {
 public:
  explicit MugWalk(NockStack& stack)
      : stack_(stack),
        tables_{.atoms = JamTable(stack, JamTable::Home::Allocations),
                .cells = JamTable(stack, JamTable::Home::WorkStack)},
        out_(stack),
        work_(stack),
        dropped_(stack) {}

  std::optional<Atom> run(Noun root) {
    std::optional<Atom> result;
    try {
      result = walk(root);
    } catch (...) {
      unmark_all();
      throw;
    }
    unmark_all();
    if (result) tables_.cells.release();
    return result;
  }

 private:
  // A noun the walker has taken: its level is the number of work entries
  // under it, so what lies inside a cell comes next at a level no lower.
  struct Taken {
    Noun noun;
    uint64_t level;
    uint32_t mug;
    bool walked_into;
  };
  static constexpr uint64_t WINDOW = 32;
  // No noun: the head to take next, when there is none.
  static constexpr Noun NO_NOUN = Noun::from_raw(noun::FORWARDING_TAG);

  std::optional<Atom> walk(Noun root) {
    next_ = root;
    for (;;) {
      while (tail_ - head_ < WINDOW && (!next_.is_same(NO_NOUN) || pending_ > 0)) take();
      if (head_ == tail_) return out_.finish();
      if (tail_ - head_ > WINDOW / 2) {
        const Taken& middle = window_[(tail_ - WINDOW / 2) % WINDOW];
        if (middle.walked_into) tables_.cells.prefetch_likes(middle.noun, middle.mug);
      }
      // Past the positions a slot can hold, the walk by keys takes over.
      if (out_.cursor() > JamTable::POSITION_LIMIT) return std::nullopt;
      if (!write(window_[head_ % WINDOW])) return std::nullopt;
    }
  }

  void take() {
    Noun noun = next_;
    if (noun.is_same(NO_NOUN)) {
      noun = work_.pop();
      --pending_;
    }
    next_ = NO_NOUN;
    Taken& taken = window_[tail_++ % WINDOW];
    // Field by field: a whole-struct store is read back piecemeal.
    taken.noun = noun;
    taken.level = pending_;
    taken.walked_into = false;
    if (!noun.is_cell()) return;
    uint64_t& metadata = noun.as_allocated_unchecked().metadata();
    taken.mug = static_cast<uint32_t>(metadata & noun::MUG_MASK);
    // A cell with a mug may hold one without, put there by unifying equality.
    if (taken.mug == 0) [[unlikely]] taken.mug = mug::mug_u32(stack_, noun);
    if ((metadata & WALKED) != 0) {
      if (noted(metadata) == 0) tables_.cells.prefetch_slot(taken.mug);
      return;
    }
    tables_.cells.prefetch_slot(taken.mug);
    metadata |= WALKED;
    taken.walked_into = true;
    const Cell cell = noun.as_cell_unchecked();
    prefetch(cell.tail());
    prefetch(cell.head());
    work_.push(cell.tail());
    ++pending_;
    next_ = cell.head();
  }

  // Writes the oldest noun taken; false when a comparison gave up. A noun
  // leaves the window only once the table or the dropped list holds it.
  bool write(const Taken& taken) {
    if (taken.noun.is_atom()) {
      write_atom(stack_, tables_, out_, taken.noun.as_atom_unchecked());
      ++head_;
      return true;
    }
    if (!taken.walked_into) {
      if (const uint64_t position = noted(taken.noun.as_allocated_unchecked().metadata())) {
        write_tagged(out_, BACKREF_TAG, noun::DirectAtom::new_unchecked(position - 1));
        ++head_;
        return true;
      }
    }
    if (const auto earlier = tables_.cells.find(taken.noun, taken.mug)) {
      write_tagged(out_, BACKREF_TAG, noun::DirectAtom::new_unchecked(*earlier));
      if (taken.walked_into) {
        note(taken.noun, *earlier);
        dropped_.push(taken.noun);
        drop_inside(taken.level);
      } else {
        ++head_;
      }
      return true;
    }
    if (tables_.cells.gave_up()) return false;
    if (!taken.walked_into) panic("jam: a cell met again is missing from the table");
    const uint64_t position = out_.cursor();
    note(taken.noun, position);
    tables_.cells.insert(taken.noun, taken.mug, position);
    out_.reserve(CELL_TAG.length);
    out_.write(CELL_TAG.bits, CELL_TAG.length);
    ++head_;
    return true;
  }

  // Drops the oldest noun taken, a cell found to repeat, with what the walker
  // took from inside it: the nouns after it at its level or above and, while
  // the walker is still inside, the head it would take next and the work
  // entries above that level.
  void drop_inside(uint64_t level) {
    ++head_;
    while (head_ != tail_ && window_[head_ % WINDOW].level >= level) {
      const Taken& inner = window_[head_ % WINDOW];
      if (inner.walked_into) dropped_.push(inner.noun);
      ++head_;
    }
    if (head_ != tail_) return;
    next_ = NO_NOUN;
    for (; pending_ > level; --pending_) work_.pop();
  }

  // Every cell marked is in the table, the dropped list or the window.
  void unmark_all() {
    tables_.cells.for_each_noun(unmark);
    dropped_.for_each(unmark);
    for (uint64_t i = head_; i != tail_; ++i) {
      if (window_[i % WINDOW].walked_into) unmark(window_[i % WINDOW].noun);
    }
  }

  NockStack& stack_;
  JamTables tables_;
  BitWriter out_;
  // The walker's work, and the cells walked into but never entered in the
  // table (found equal to an earlier one, or inside one that was), kept to
  // take their marks off.
  NounChunks work_;
  NounChunks dropped_;
  // The head to take next, and the work entries under it.
  Noun next_ = NO_NOUN;
  uint64_t pending_ = 0;
  // Taken nouns [head_, tail_) not yet written, oldest first.
  Taken window_[WINDOW];
  uint64_t head_ = 0;
  uint64_t tail_ = 0;
};

// Every noun jam meets has a key, equal exactly for equal nouns:
//   a direct atom   its value with the top bit set
//   any other noun  the position where an equal noun was first written
// so whether a cell repeats an earlier one follows from its children's keys in
// one lookup, however deep the cell and however many others share its mug.
constexpr uint64_t DIRECT_KEY = uint64_t{1} << 63;
// Positions stay below 2^56: 2^50 words of output, beyond any address space.
constexpr uint64_t MAX_POSITION = (uint64_t{1} << 56) - 1;
// Neither a position nor a direct atom's key.
constexpr uint64_t NO_KEY = uint64_t{1} << 62;

uint64_t checked_position(uint64_t position) {
  if (position > MAX_POSITION) panic("jam: output position beyond 2^56 bits");
  return position;
}

// An open-addressed table with linear probing in the work frame's
// allocations. `Slot` is a few words, all zero when empty, and knows its own
// hash. Doubling leaves the old slots behind, at most as many words as the
// table's.
template <class Slot>
class ProbeTable {
 public:
  explicit ProbeTable(NockStack& stack) : stack_(stack) { use(1 << 10); }

  // The slot whose entry `matches`, or the empty slot where it would go.
  template <class Matches>
  Slot& find(uint64_t hash, Matches matches) {
    for (uint64_t i = hash >> shift_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.empty() || matches(slot)) return slot;
    }
  }
  // Fills the empty slot that `find` has just given; may move every slot.
  void fill(Slot& slot, const Slot& entry) {
    slot = entry;
    if (++count_ * 5 > (mask_ + 1) * 4) grow();
  }
  // A slot's place, valid until the table next grows.
  struct Place {
    uint64_t index;
    uint64_t size;
  };
  Place place_of(const Slot& slot) const { return {static_cast<uint64_t>(&slot - slots_), mask_ + 1}; }
  // The slot at `place`, or none once the table has grown since.
  Slot* at(Place place) { return place.size == mask_ + 1 ? &slots_[place.index] : nullptr; }
  // Starts loading the home slot of `hash`.
  void prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[hash >> shift_]); }

 private:
  void use(uint64_t count) {
    static_assert(sizeof(Slot) % 8 == 0);
    slots_ = reinterpret_cast<Slot*>(stack_.raw_alloc(count * sizeof(Slot) / 8));
    std::memset(static_cast<void*>(slots_), 0, count * sizeof(Slot));
    mask_ = count - 1;
    shift_ = static_cast<uint64_t>(std::countl_zero(mask_));
  }
  // Homes follow the hash's high bits, so the old slots are moved front to back.
  void grow() {
    const Slot* old = slots_;
    const uint64_t old_count = mask_ + 1;
    use(old_count * 2);
    for (uint64_t i = 0; i < old_count; ++i) {
      if (old[i].empty()) continue;
      uint64_t j = old[i].hash() >> shift_;
      while (!slots_[j].empty()) j = (j + 1) & mask_;
      slots_[j] = old[i];
    }
  }

  NockStack& stack_;
  Slot* slots_ = nullptr;
  uint64_t mask_ = 0;
  uint64_t shift_ = 64;
  uint64_t count_ = 0;
};

// An atom entered for backreferences or for its key, by value or by mug.
// Atoms of up to 2 bits are never entered, so 0 marks an empty slot.
struct AtomSlot {
  Noun atom;
  uint64_t position;
  bool empty() const { return atom.raw() == 0; }
  uint64_t hash() const { return atom.is_direct() ? hash_word(atom.raw()) : hash_word(*mug::get_mug(atom)); }
};

// The key of each cell memory met: a shared cell is written once and then
// always referred to, without a look inside. An open cell's key is NO_KEY.
struct SeenCellSlot {
  Noun cell;
  uint64_t key;
  bool empty() const { return cell.raw() == 0; }
  uint64_t hash() const { return hash_word(cell.raw()); }
};

// The first position of each distinct cell, by its children's keys. A child's
// key is never 0, since position 0 is the root's.
struct CellKeySlot {
  uint64_t head_key;
  uint64_t tail_key;
  uint64_t position;
  bool empty() const { return head_key == 0; }
  uint64_t hash() const { return hash_pair(head_key, tail_key); }
};

// A cell whose tag is written and whose children are not both done.
struct OpenCell {
  Noun cell;
  uint64_t position;
  uint64_t head_key;  // NO_KEY until the head is done
  ProbeTable<SeenCellSlot>::Place seen;
};

// Jam's walk: down the heads, writing each noun as it is met, and back up,
// keying each cell once its tail is done.
//
// Memory met again is a backreference at once. Otherwise whether a cell
// repeats an earlier one shows only from its children's keys, after they are
// written: a new cell is written in full and, when it turns out to repeat one,
// taken back and replaced by a backreference. The earlier equal cell is always
// done by then (it started earlier and cannot enclose an equal noun). No
// memory is written twice, so the walk is linear in the noun's memory.
class Jammer {
 public:
  explicit Jammer(NockStack& stack)
      : stack_(stack), out_(stack), atoms_(stack), seen_(stack), cells_(stack) {}

  Atom run(Noun root) {
    uint64_t depth = 0;
    Noun next = root;
    for (;;) {
      uint64_t key;
      ProbeTable<SeenCellSlot>::Place seen;
      while (!start(next, key, seen)) {
        const Cell cell = next.as_cell_unchecked();
        *stack_.push<OpenCell>() = {cell, checked_position(out_.cursor() - CELL_TAG.length), NO_KEY, seen};
        ++depth;
        look_ahead(cell.tail());
        look_ahead(cell.head());
        next = cell.head();
      }
      for (;;) {
        if (depth == 0) return out_.finish();
        OpenCell* open = stack_.top<OpenCell>();
        if (open->head_key == NO_KEY) {
          open->head_key = key;
          next = open->cell.as_cell_unchecked().tail();
          break;
        }
        key = close(*open, key);
        stack_.pop<OpenCell>();
        --depth;
      }
    }
  }

 private:
  // Writes a noun met on the walk. True with its key when it is done; false for
  // a new cell, whose tag is written, whose seen entry is at `seen` and whose
  // children follow.
  bool start(Noun noun, uint64_t& key, ProbeTable<SeenCellSlot>::Place& seen) {
    if (noun.is_atom()) {
      key = write_atom(noun.as_atom_unchecked());
      return true;
    }
    SeenCellSlot& slot = seen_.find(hash_word(noun.raw()), [&](const SeenCellSlot& s) { return s.cell.is_same(noun); });
    if (!slot.empty()) {
      key = slot.key;
      write_tagged(out_, BACKREF_TAG, noun::DirectAtom::new_unchecked(key));
      return true;
    }
    seen_.fill(slot, {noun, NO_KEY});
    seen = seen_.place_of(seen_.find(hash_word(noun.raw()), [&](const SeenCellSlot& s) { return s.cell.is_same(noun); }));
    out_.reserve(CELL_TAG.length);
    out_.write(CELL_TAG.bits, CELL_TAG.length);
    return false;
  }

  // The key of a cell whose children are written; a repeat is taken back.
  uint64_t close(const OpenCell& open, uint64_t tail_key) {
    CellKeySlot& slot = cells_.find(hash_pair(open.head_key, tail_key), [&](const CellKeySlot& s) {
      return s.head_key == open.head_key && s.tail_key == tail_key;
    });
    uint64_t key = open.position;
    if (slot.empty()) {
      cells_.fill(slot, {open.head_key, tail_key, key});
    } else {
      key = slot.position;
      out_.rewind(open.position);
      write_tagged(out_, BACKREF_TAG, noun::DirectAtom::new_unchecked(key));
    }
    SeenCellSlot* seen = seen_.at(open.seen);
    if (seen == nullptr) seen = &seen_.find(hash_word(open.cell.raw()), [&](const SeenCellSlot& s) { return s.cell.is_same(open.cell); });
    seen->key = key;
    return key;
  }

  // A direct atom is entered only when a later backreference to it could be
  // shorter than the atom; an indirect atom always is, for its key.
  uint64_t write_atom(Atom atom) {
    const uint64_t bits = met0_usize(atom);
    const uint64_t position = out_.cursor();
    // A position at least as long as the atom is never worth a backreference;
    // every recorded position is at least 2 bits long.
    const bool may_enter = met0_u64_to_usize(position) < bits;
    if (atom.is_direct() && (bits <= 2 || (!may_enter && !direct_entered_))) {
      write_tagged(out_, ATOM_TAG, atom);
      return atom.as_noun().raw() | DIRECT_KEY;
    }
    Noun entry = atom;
    const uint64_t hash = atom.is_direct() ? hash_word(entry.raw()) : hash_word(mug::mug_u32(stack_, entry));
    AtomSlot& slot = atoms_.find(hash, [&](AtomSlot& s) {
      return s.atom.is_same(entry) ||
             (!atom.is_direct() && atoms_equal(entry, s.atom));
    });
    const bool found = !slot.empty();
    const uint64_t earlier = slot.position;
    if (found && met0_u64_to_usize(earlier) < bits) {
      write_tagged(out_, BACKREF_TAG, noun::DirectAtom::new_unchecked(earlier));
    } else {
      if (!found && (may_enter || !atom.is_direct())) {
        direct_entered_ = direct_entered_ || atom.is_direct();
        atoms_.fill(slot, {entry, checked_position(position)});
      }
      write_tagged(out_, ATOM_TAG, atom);
    }
    if (atom.is_direct()) return atom.as_noun().raw() | DIRECT_KEY;
    return found ? earlier : position;
  }

  // Starts loading what meeting a child will touch: its memory and its slot.
  void look_ahead(Noun noun) const {
    if (!noun.is_cell()) return;
    prefetch(noun);
    seen_.prefetch(hash_word(noun.raw()));
  }

  NockStack& stack_;
  BitWriter out_;
  ProbeTable<AtomSlot> atoms_;
  ProbeTable<SeenCellSlot> seen_;
  ProbeTable<CellKeySlot> cells_;
  bool direct_entered_ = false;
};

// ---------------------------------------------------------------- reading --

Error fail_error() { return Error::non_deterministic(Mote::Fail, noun::D(0)); }

using Fault = CueFault;

// The 64 bits of `input` from `cursor` on, bits past the end as 0.
uint64_t bits_at(BitSlice input, uint64_t cursor) {
  const auto words = input.words();
  const uint64_t word = cursor >> 6;
  const uint64_t shift = cursor & 63;
  // Two shifts, as a shift by 64 is undefined.
  if (word + 1 < words.size()) [[likely]] return (words[word] >> shift) | (words[word + 1] << (63 - shift) << 1);
  return word < words.size() ? words[word] >> shift : 0;
}

// The input and a cursor that never passes its end. A strict reader checks
// every length against the input before it reads or allocates; a lenient one
// reads the bits past the end as 0 and fails only where a length code is due.
template <bool STRICT>
class BitReader {
 public:
  // A lenient reader takes the whole input.
  BitReader(BitSlice input, uint64_t length) : input_(input), length_(length) {}

  uint64_t cursor() const { return cursor_; }
  uint64_t remaining() const { return length_ - cursor_; }
  // The next 64 bits, those past the end as 0; the cursor stays.
  uint64_t peek() const {
    const uint64_t window = bits_at(input_, cursor_);
    if constexpr (STRICT) return window & low_bits(remaining());
    return window;
  }
  uint64_t read(uint64_t n) {
    const uint64_t present = std::min(n, remaining());
    const uint64_t bits = bits_at(input_, cursor_) & low_bits(present);
    cursor_ += present;
    return bits;
  }
  void skip(uint64_t n) { cursor_ += std::min(n, remaining()); }

  // The value of a mat that starts `offset` < 64 bits into `window`, the next
  // bits, when the tag before it, the mat and its value lie in the window and
  // in the input: then the cursor moves past the mat. Such a mat reads the same
  // in either reader, so everything else is left to rub and read_atom.
  std::optional<uint64_t> short_mat(uint64_t window, uint64_t offset) {
    const uint64_t code = window >> offset;
    if (code == 0) return std::nullopt;
    // c zeros, a 1, the low c - 1 bits of the length b, then b value bits;
    // mat(0) is the 1 alone. `top` is b's top bit, and for c = 0 both it and
    // the mask of the c bits from the 1 on are 0, so that b is 0 without a
    // branch.
    const uint64_t c = static_cast<uint64_t>(std::countr_zero(code));
    const uint64_t top = (uint64_t{1} << c) >> 1;
    const uint64_t b = top | (((code >> c) & (2 * top - (c != 0))) >> 1);
    const uint64_t end = offset + 2 * c + b + (c == 0);
    if (end > 64 || end > remaining()) return std::nullopt;
    cursor_ += end;
    return (code >> (2 * c)) & low_bits(b);
  }

  // A length code. A lenient reader stops looking for its 1 bit past 64
  // zeros, where the length would not fit a word, so a long run of zeros costs
  // nothing; a strict one looks to the end and gives a length of 2^64 or more
  // as the largest word.
  std::expected<uint64_t, Fault> rub() {
    uint64_t zeros = 64;
    if constexpr (STRICT) {
      const auto found = zeros_ahead();
      if (!found) return std::unexpected(Fault::Exhausted);
      zeros = *found;
    } else {
      const uint64_t window = peek();
      if (window != 0) {
        zeros = static_cast<uint64_t>(std::countr_zero(window));
      } else if (remaining() <= 64 || !input_[cursor_ + 64]) {
        return std::unexpected(Fault::Exhausted);
      }
    }
    skip(zeros + 1);
    if (zeros == 0) return 0;
    if (STRICT && remaining() < zeros - 1) return std::unexpected(Fault::Exhausted);
    if (zeros > 64) return ~uint64_t{0};
    return (uint64_t{1} << (zeros - 1)) | read(zeros - 1);
  }

  // `bits` value bits, at most the remaining input ever allocated.
  template <noun::NounAllocator A>
  std::expected<Atom, Fault> read_atom(A& allocator, uint64_t bits) {
    if (STRICT && bits > remaining()) return std::unexpected(Fault::Exhausted);
    const uint64_t present = std::min(bits, remaining());
    // 64 bits and more may make an indirect atom.
    if (present > 63 && !allocator.reserve((present + 63) / 64 + 2)) return std::unexpected(Fault::OutOfRoom);
    if (present <= 64) return Atom::new_from_u64(allocator, read(present));
    const uint64_t words = (present + 63) / 64;
    auto [atom, data] = IndirectAtom::new_zeroed(allocator, words);
    for (uint64_t i = 0; i < words; ++i) data[i] = read(std::min<uint64_t>(64, present - 64 * i));
    return atom.normalize_as_atom();
  }

 private:
  // The zeros before the next 1 bit; none without one.
  std::optional<uint64_t> zeros_ahead() const {
    const uint64_t limit = remaining();
    for (uint64_t seen = 0; seen < limit; seen += 64) {
      const uint64_t window = bits_at(input_, cursor_ + seen) & low_bits(limit - seen);
      if (window != 0) return seen + static_cast<uint64_t>(std::countr_zero(window));
    }
    return std::nullopt;
  }

  BitSlice input_;
  uint64_t length_;
  uint64_t cursor_ = 0;
};

// Cue's table: every noun decoded so far, by the position where it starts.
// Nouns are kept in start order on the lightweight stack; a bitmap of start
// positions with a running count per word turns a position into an index. A
// second bitmap marks the nouns that are done: an atom at once, a cell once its
// tail is, so that a backreference into a cell being decoded is refused. An
// open cell's entry holds its position until it is done.
class CueTable {
 public:
  CueTable(NockStack& stack, uint64_t* directory) : stack_(stack), words_(reinterpret_cast<Word*>(directory)) {}

  static uint64_t directory_words(uint64_t bits) { return (bits + 63) / 64 * (sizeof(Word) / 8); }

  void enter_atom(uint64_t position, Atom atom) {
    enter(position, atom);
    mark_done(position);
  }
  // Returns the open cell's index.
  uint64_t open_cell(uint64_t position) { return enter(position, Noun::from_raw(position)); }
  uint64_t open_cell_position(uint64_t index) const { return entry(index).raw(); }
  void finish_cell(uint64_t index, Noun cell) {
    mark_done(open_cell_position(index));
    entry(index) = cell;
  }

  // Whether a backreference read at `here` may name `position`: something
  // starts there only if it is earlier, in a word already filled.
  bool may_name(uint64_t position, uint64_t here) const { return position < here && (position >> 6) < filled_; }
  bool is_done(uint64_t position) const { return ((words_[position >> 6].done >> (position & 63)) & 1) != 0; }
  // The index of the noun at a position where one starts.
  uint64_t index(uint64_t position) const {
    const Word& starts = words_[position >> 6];
    return starts.before + static_cast<uint64_t>(std::popcount(starts.starts & low_bits(position & 63)));
  }
  const void* directory_word(uint64_t position) const { return &words_[position >> 6]; }
  Noun& entry(uint64_t index) const { return first_[static_cast<std::ptrdiff_t>(index) * step_]; }

 private:
  struct Word {
    uint64_t starts;
    uint64_t done;
    uint64_t before;
  };

  uint64_t enter(uint64_t position, Noun noun) {
    const uint64_t word = position >> 6;
    for (; filled_ <= word; ++filled_) words_[filled_] = {0, 0, count_};
    words_[word].starts |= uint64_t{1} << (position & 63);
    Noun* slot = stack_.push<Noun>();
    *slot = noun;
    // The stack grows either way; its direction shows on the second entry.
    if (count_ == 0) first_ = slot;
    if (count_ == 1) step_ = slot - first_;
    return count_++;
  }
  void mark_done(uint64_t position) { words_[position >> 6].done |= uint64_t{1} << (position & 63); }

  NockStack& stack_;
  Word* words_;
  uint64_t filled_ = 0;
  uint64_t count_ = 0;
  Noun* first_ = nullptr;
  std::ptrdiff_t step_ = 1;
};

// Backreferences on their way. The noun a backreference names is two misses
// away, its position's directory word and then its entry; each is asked for
// at once and used a few backreferences later, so that the misses overlap.
// Meanwhile the head or tail the backreference fills holds its position.
//
// A check waiting for its directory word is still open to refusal: a cell that
// finishes while a waiting check names it was open when it was named.
class Backreferences {
 public:
  explicit Backreferences(const CueTable& table) : table_(table) {}

  // The backreference read at `here` naming `position`, which fills `slot`.
  // False as soon as it or an earlier one is known not to name a done noun.
  bool add(uint64_t position, uint64_t here, Noun* slot) {
    if (!table_.may_name(position, here)) return false;
    __builtin_prefetch(table_.directory_word(position));
    bool earlier_done = true;
    if (checks_ == CHECKS) {
      earlier_done = check(next_check_);
    } else {
      ++checks_;
    }
    check_positions_[next_check_] = position;
    check_slots_[next_check_] = slot;
    next_check_ = (next_check_ + 1) % CHECKS;
    return earlier_done;
  }
  // Whether a waiting check names `position`.
  bool checking(uint64_t position) const {
    for (uint64_t i = 0; i < checks_; ++i) {
      if (check_positions_[i] == position) return true;
    }
    return false;
  }
  // Checks and fills everything on its way; false when a check fails.
  bool settle() {
    for (uint64_t i = 0; i < checks_; ++i) {
      if (!check(i)) return false;
    }
    checks_ = 0;
    next_check_ = 0;
    for (uint64_t i = 0; i < fills_; ++i) fill(i);
    fills_ = 0;
    next_fill_ = 0;
    return true;
  }

 private:
  // Enough of each to cover a miss with the backreferences read meanwhile.
  static constexpr uint64_t CHECKS = 8;
  static constexpr uint64_t FILLS = 8;

  // The waiting check `i`; once passed, its slot waits for the entry.
  bool check(uint64_t i) {
    const uint64_t position = check_positions_[i];
    if (!table_.is_done(position)) return false;
    const uint64_t index = table_.index(position);
    __builtin_prefetch(&table_.entry(index));
    if (fills_ == FILLS) {
      fill(next_fill_);
    } else {
      ++fills_;
    }
    fill_slots_[next_fill_] = check_slots_[i];
    fill_indexes_[next_fill_] = index;
    next_fill_ = (next_fill_ + 1) % FILLS;
    return true;
  }
  void fill(uint64_t i) { *fill_slots_[i] = table_.entry(fill_indexes_[i]); }

  const CueTable& table_;
  uint64_t check_positions_[CHECKS] = {};
  Noun* check_slots_[CHECKS] = {};
  uint64_t checks_ = 0;
  uint64_t next_check_ = 0;
  Noun* fill_slots_[FILLS] = {};
  uint64_t fill_indexes_[FILLS] = {};
  uint64_t fills_ = 0;
  uint64_t next_fill_ = 0;
};

// Nouns go straight into the caller's frame, so the result needs no copy. The
// frame's own checks bound them: every reservation holds.
struct PreviousFrame {
  NockStack& stack;
  static constexpr bool reserve(uint64_t /*words*/) { return true; }
  uint64_t* alloc_indirect(uint64_t words) {
    bitslice::check_word_count(words);
    return stack.raw_alloc_in_previous_frame(words + 2);
  }
  uint64_t* alloc_cell() { return stack.raw_alloc_in_previous_frame(3); }
};

// The builder of cue_checked, holding its nouns to the room.
class RoomedBuilder {
 public:
  RoomedBuilder(NounBuilder& builder, uint64_t room) : builder_(builder), room_(room) {}
  // Takes `words` of the room for the allocation that follows; false when
  // they are not left.
  bool reserve(uint64_t words) {
    if (words > room_) return false;
    room_ -= words;
    return true;
  }
  uint64_t* alloc_cell() { return builder_.alloc_cell(); }
  uint64_t* alloc_indirect(uint64_t words) { return builder_.alloc_indirect(words); }

 private:
  NounBuilder& builder_;
  uint64_t room_;
};

// The atom at the cursor; `window` holds the next bits, its tag first.
template <class Reader, noun::NounAllocator A>
std::expected<Atom, Fault> read_atom_noun(Reader& in, A& allocator, uint64_t window) {
  if (const auto value = in.short_mat(window, 1)) return Atom::new_from_u64(allocator, *value);
  in.skip(1);
  const auto bits = in.rub();
  if (!bits) return std::unexpected(bits.error());
  return in.read_atom(allocator, *bits);
}

// The position the backreference at the cursor names; `window` holds the next
// bits, its tag first.
template <class Reader>
std::expected<uint64_t, Fault> read_backreference(Reader& in, uint64_t window) {
  if (const auto position = in.short_mat(window, 2)) return *position;
  in.skip(2);
  const auto bits = in.rub();
  if (!bits) return std::unexpected(bits.error());
  if (*bits > 64) return std::unexpected(Fault::LongBackreference);
  if (*bits > in.remaining()) return std::unexpected(Fault::Exhausted);
  return in.read(*bits);
}

// Open cells form a chain through their memory, so decoding needs no work
// stack: the metadata word holds the enclosing open cell and whether the head
// is done, the tail word holds the cell's table index until the cell is done.
// A cell's head and tail are written when they are finished.
constexpr uint64_t IN_TAIL = 1;

CellMemory* chained(const CellMemory* cell) { return reinterpret_cast<CellMemory*>(cell->metadata & ~IN_TAIL); }

// `items` counts the nouns read, each cell twice (opened and done).
template <class Reader, noun::NounAllocator A>
std::expected<Noun, Fault> decode(Reader& in, CueTable& table, A& allocator, uint64_t& items) {
  CellMemory* open = nullptr;
  Backreferences backreferences(table);
  // A fault stands only if no earlier backreference, still waiting, failed.
  const auto fail = [&](Fault fault) -> std::expected<Noun, Fault> {
    return std::unexpected(backreferences.settle() ? fault : Fault::BadBackreference);
  };
  for (;;) {
    ++items;
    const uint64_t start = in.cursor();
    // A tag read past the end is an atom's, whose length code then fails.
    const uint64_t window = in.peek();
    Noun done;
    if ((window & 1) == 0) {
      const auto atom = read_atom_noun(in, allocator, window);
      if (!atom) return fail(atom.error());
      table.enter_atom(start, *atom);
      done = *atom;
    } else if ((window & 2) != 0) {
      const auto position = read_backreference(in, window);
      if (!position) return fail(position.error());
      // The root is never a backreference: nothing starts before it.
      if (open == nullptr) return fail(Fault::BadBackreference);
      // A tail slot holds its cell's index until the cell finishes, below,
      // well before the backreference's check can fill it.
      Noun* slot = (open->metadata & IN_TAIL) != 0 ? &open->tail : &open->head;
      if (!backreferences.add(*position, start, slot)) return fail(Fault::BadBackreference);
      done = Noun::from_raw(*position);
    } else {
      if (!allocator.reserve(3)) return fail(Fault::OutOfRoom);
      in.skip(2);
      const auto [cell, memory] = Cell::new_uninit(allocator);
      memory->metadata = reinterpret_cast<uint64_t>(open);
      memory->tail = Noun::from_raw(table.open_cell(start));
      open = memory;
      continue;
    }
    while (open != nullptr && (open->metadata & IN_TAIL) != 0) {
      CellMemory* finished = open;
      open = chained(finished);
      ++items;
      const uint64_t index = finished->tail.raw();
      if (backreferences.checking(table.open_cell_position(index))) return std::unexpected(Fault::BadBackreference);
      table.finish_cell(index, Cell::from_raw_pointer(finished));
      finished->tail = done;
      finished->metadata = 0;
      done = Cell::from_raw_pointer(finished);
    }
    if (open == nullptr) {
      if (!backreferences.settle()) return std::unexpected(Fault::BadBackreference);
      return done;
    }
    open->head = done;
    open->metadata |= IN_TAIL;
  }
}

}  // namespace

uint64_t met0_u64_to_usize(uint64_t value) { return 64 - static_cast<uint64_t>(std::countl_zero(value)); }

uint64_t met0_usize(Atom atom) {
  if (atom.is_direct()) return met0_u64_to_usize(atom.as_noun().raw());
  const auto words = atom.as_indirect()->as_slice();
  return (words.size() - 1) * 64 + met0_u64_to_usize(words.back());
}

uint64_t next_up_to_n_bits(uint64_t& cursor, BitSlice input, uint64_t n) {
  if (n > 64) panic("next_up_to_n_bits: at most 64 bits at a time");
  const uint64_t length = input.size();
  if (cursor >= length) return 0;
  const uint64_t present = std::min(n, length - cursor);
  const uint64_t bits = bits_at(input, cursor) & low_bits(present);
  cursor += present;
  return bits;
}

Atom jam(NockStack& stack, Noun noun) {
  stack.frame_push(0);
  std::optional<Atom> result = MugWalk(stack).run(noun);
  if (!result) {
    stack.frame_pop();
    stack.frame_push(0);
    result = Jammer(stack).run(noun);
  }
  mem::preserve(*result, stack);
  stack.frame_pop();
  return *result;
}

std::expected<Noun, Error> cue(NockStack& stack, Atom atom) {
  return cue_bitslice(stack, atom.as_bitslice());
}

std::expected<Noun, Error> cue_bitslice(NockStack& stack, BitSlice input) {
  // The work frame holds the table's directory and, once the cleanup phase has
  // begun, its entries on the lightweight stack; nouns go to the caller's frame.
  stack.frame_push(0);
  CueTable table(stack, stack.raw_alloc(CueTable::directory_words(input.size())));
  stack.enter_cleanup_phase();
  uint64_t* const caller_allocations = stack.prev_alloc_pointer();
  BitReader<false> in(input, input.size());
  PreviousFrame allocator{stack};
  uint64_t items = 0;
  const auto result = decode(in, table, allocator, items);
  // A noun half decoded is dropped with the work frame.
  if (!result) stack.discard_previous_frame_allocations(caller_allocations);
  stack.frame_pop();
  if (result) return *result;
  return std::unexpected(result.error() == Fault::LongBackreference ? fail_error() : exit_error());
}

// Every noun entered takes at least 2 bits of input; the frame its few words.
uint64_t cue_checked_words(uint64_t bits) { return CueTable::directory_words(bits) + bits / 2 + 64; }

std::expected<Noun, CueFault> cue_checked(NockStack& scratch, BitSlice input, uint64_t bits, NounBuilder& builder,
                                          uint64_t& items, uint64_t room) {
  if (bits > input.size()) panic("cue_checked: more bits than the input holds");
  scratch.frame_push(0);
  CueTable table(scratch, scratch.raw_alloc(CueTable::directory_words(bits)));
  BitReader<true> in(input, bits);
  RoomedBuilder roomed(builder, room);
  const auto noun = decode(in, table, roomed, items);
  scratch.frame_pop();
  return noun;
}

}  // namespace vm::serialization
