#include "vm/serialization.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "vm/mug.h"
#include "vm/panic.h"
#include "vm/unifying_equality.h"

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

// The low n bits set, n <= 64.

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

// What jam has written: (noun, position) slots keyed by mug, linear probing.
// An empty slot holds the atom 0, which is never entered.
//
// A table kept on the work stack sits at the base of the work frame's
// lightweight stack, under the walk's own entries, and doubles in place there:
// the old table leaves no garbage behind, which matters for the one table that
// grows with the noun. A table kept in the work frame's allocations simply
// leaves its old slots behind.
class JamTable {
 public:
  enum class Home : uint8_t { Allocations, WorkStack };

  JamTable(NockStack& stack, Home where) : stack_(stack), home_(where) {
    constexpr uint64_t initial_slots = 1 << 10;
    if (where == Home::Allocations) {
      use(reinterpret_cast<Slot*>(stack_.raw_alloc(initial_slots * 2)), initial_slots);
      return;
    }
    uint64_t* first = stack_.push<uint64_t>();
    step_ = stack_.push<uint64_t>() - first;
    base_ = step_ > 0 ? first : first + 1;
    push_words(initial_slots * 2 - 2);
    use(reinterpret_cast<Slot*>(block(0, initial_slots * 2)), initial_slots);
  }

  // The position of a noun equal to *key; may rewrite *key to the equal noun.
  std::optional<uint64_t> find(Noun* key, uint32_t mug) {
    const uint64_t check = check_bits(mug);
    for (uint64_t i = home(mug);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.noun.raw() == 0) return std::nullopt;
      if ((slot.checked_position & ~POSITION_MASK) != check) continue;
      if (slot.noun.is_same(*key) ||
          (mug_of(slot.noun) == mug && unifying_equality::unifying_equality(stack_, key, &slot.noun))) {
        return slot.checked_position & POSITION_MASK;
      }
    }
  }
  bool empty() const { return count_ == 0; }
  // For a key that find has just missed.
  void insert(Noun key, uint32_t mug, uint64_t position) {
    // 2^56 bits would be 2^50 words of output, beyond any address space.
    if (position > POSITION_MASK) panic("jam: output position beyond 2^56 bits");
    if ((count_ + 1) * 5 > (mask_ + 1) * 4) {
      if (home_ == Home::Allocations) {
        grow_in_allocations();
      } else {
        grow_on_work_stack();
      }
    }
    place({key, check_bits(mug) | position}, mug);
    ++count_;
  }

  // Gives a table on the work stack back; nothing may lie above it.
  void release() {
    if (home_ == Home::WorkStack) pop_words((mask_ + 1) * 2);
  }

  // Starts loading the slot where a cell with a known mug would be found.
  void prefetch_home(Noun noun) const {
    if (!noun.is_cell()) return;
    if (const auto mug = mug::get_mug(noun)) __builtin_prefetch(&slots_[home(*mug)]);
  }

  uint32_t mug_of(Noun noun) {
    const auto mug = mug::get_mug(noun);
    return mug ? *mug : mug::mug_u32(stack_, noun);
  }

 private:
  // A slot's home is given by the high mug bits, so a table keeps its
  // entries in mug order and doubling it writes the new one front to back. The
  // top 8 bits of the position word hold 8 low mug bits, so most probes never
  // touch the noun's memory.
  struct Slot {
    Noun noun;
    uint64_t checked_position;
  };
  static constexpr uint64_t POSITION_MASK = (uint64_t{1} << 56) - 1;
  static uint64_t check_bits(uint32_t mug) { return uint64_t{mug & 0xff} << 56; }
  uint64_t home(uint32_t mug) const { return (uint64_t{mug} << 33) >> shift_; }

  void use(Slot* slots, uint64_t count) {
    std::memset(static_cast<void*>(slots), 0, count * sizeof(Slot));
    slots_ = slots;
    mask_ = count - 1;
    shift_ = static_cast<uint64_t>(std::countl_zero(mask_));
  }
  void place(Slot entry, uint32_t mug) {
    uint64_t i = home(mug);
    while (slots_[i].noun.raw() != 0) i = (i + 1) & mask_;
    slots_[i] = entry;
  }
  void rehash(const Slot* old, uint64_t old_slots) {
    // The mugs sit in the nouns, far apart: ask for them a few slots ahead.
    constexpr uint64_t ahead = 16;
    for (uint64_t i = 0; i < old_slots; ++i) {
      if (i + ahead < old_slots) prefetch(old[i + ahead].noun);
      if (old[i].noun.raw() != 0) place(old[i], mug_of(old[i].noun));
    }
  }
  void grow_in_allocations() {
    const Slot* old = slots_;
    const uint64_t old_slots = mask_ + 1;
    use(reinterpret_cast<Slot*>(stack_.raw_alloc(old_slots * 4)), old_slots * 2);
    rehash(old, old_slots);
  }

  // Blocks by their distance in words from the base of the lightweight stack,
  // whichever way it grows; each block reads upward in memory.
  uint64_t* block(uint64_t offset, uint64_t words) const {
    return step_ > 0 ? base_ + offset : base_ - offset - words;
  }
  void push_words(uint64_t words) {
    for (uint64_t i = 0; i < words; ++i) stack_.push<uint64_t>();
  }
  void pop_words(uint64_t words) {
    for (uint64_t i = 0; i < words; ++i) stack_.pop<uint64_t>();
  }
  // From [old table][work] to [new table][work]: the new table and a copy of
  // the work entries are built above, then moved down to the base.
  void grow_on_work_stack() {
    const uint64_t old_slots = mask_ + 1;
    const uint64_t old_words = old_slots * 2;
    const uint64_t new_words = old_words * 2;
    const uint64_t* top = stack_.start() + stack_.stack_offset();
    const uint64_t work = static_cast<uint64_t>(step_ > 0 ? top - block(old_words, 0) : block(old_words, 0) - top);
    push_words(new_words + work);
    const Slot* old = reinterpret_cast<const Slot*>(block(0, old_words));
    uint64_t* saved_work = block(old_words + work + new_words, work);
    std::memcpy(saved_work, block(old_words, work), work * 8);
    use(reinterpret_cast<Slot*>(block(old_words + work, new_words)), old_slots * 2);
    rehash(old, old_slots);
    std::memmove(block(0, new_words), slots_, new_words * 8);
    std::memmove(block(new_words, work), saved_work, work * 8);
    slots_ = reinterpret_cast<Slot*>(block(0, new_words));
    pop_words(old_words + work);
  }

  NockStack& stack_;
  Home home_;
  Slot* slots_ = nullptr;
  uint64_t mask_ = 0;
  uint64_t shift_ = 64;
  uint64_t count_ = 0;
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

void write_atom(JamTables& tables, BitWriter& out, Atom atom) {
  const uint64_t bits = met0_usize(atom);
  const uint64_t position = out.cursor();
  // A position at least as long as the atom is never worth a backreference;
  // every recorded position is at least 2 bits long.
  const bool may_enter = met0_u64_to_usize(position) < bits;
  if (bits <= 2 || (!may_enter && tables.atoms.empty())) {
    write_tagged(out, ATOM_TAG, atom);
    return;
  }
  Noun key = atom;
  const uint32_t mug = tables.atoms.mug_of(key);
  // Only atoms longer than their position are entered, so a hit is shorter.
  if (const auto earlier = tables.atoms.find(&key, mug)) {
    write_tagged(out, BACKREF_TAG, noun::DirectAtom::new_unchecked(*earlier));
    return;
  }
  if (may_enter) tables.atoms.insert(key, mug, position);
  write_tagged(out, ATOM_TAG, atom);
}

// Writes one noun met on the walk; true when its children must follow.
bool jam_one(JamTables& tables, BitWriter& out, Noun noun) {
  if (noun.is_atom()) {
    write_atom(tables, out, noun.as_atom_unchecked());
    return false;
  }
  const uint32_t mug = tables.cells.mug_of(noun);
  if (const auto earlier = tables.cells.find(&noun, mug)) {
    write_tagged(out, BACKREF_TAG, noun::DirectAtom::new_unchecked(*earlier));
    return false;
  }
  tables.cells.insert(noun, mug, out.cursor());
  out.reserve(CELL_TAG.length);
  out.write(CELL_TAG.bits, CELL_TAG.length);
  return true;
}

// How many of the walk's next entries have their table slots prefetched.
constexpr uint64_t LOOKAHEAD = 4;

// ---------------------------------------------------------------- reading --

Error fail_error() { return Error::non_deterministic(Mote::Fail, noun::D(0)); }

// The input and a cursor that never passes its end.
class BitReader {
 public:
  explicit BitReader(BitSlice input) : input_(input), length_(input.size()) {}

  uint64_t cursor() const { return cursor_; }
  uint64_t remaining() const { return length_ - cursor_; }
  uint64_t read(uint64_t n) { return next_up_to_n_bits(cursor_, input_, n); }

  // A length code. Past 64 leading zeros the length would not fit a word, and
  // the scan stops there, so a long run of zeros costs nothing.
  std::expected<uint64_t, Error> rub() {
    uint64_t ahead = cursor_;
    const uint64_t window = next_up_to_n_bits(ahead, input_, 64);
    uint64_t zeros = 64;
    if (window != 0) {
      zeros = static_cast<uint64_t>(std::countr_zero(window));
    } else if (remaining() <= 64 || !input_[cursor_ + 64]) {
      return std::unexpected(exit_error());
    }
    skip(zeros + 1);
    if (zeros == 0) return 0;
    return (uint64_t{1} << (zeros - 1)) | read(zeros - 1);
  }

  // `bits` value bits; those past the end of the input read as 0, so at most
  // the remaining input is ever allocated.
  template <noun::NounAllocator A>
  Atom read_atom(A& allocator, uint64_t bits) {
    const uint64_t present = std::min(bits, remaining());
    if (present <= 64) return Atom::new_from_u64(allocator, read(present));
    const uint64_t words = (present + 63) / 64;
    auto [atom, data] = IndirectAtom::new_zeroed(allocator, words);
    for (uint64_t i = 0; i < words; ++i) data[i] = read(std::min<uint64_t>(64, present - 64 * i));
    return atom.normalize_as_atom();
  }

 private:
  void skip(uint64_t n) { cursor_ += std::min(n, remaining()); }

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
//
// A backreference's directory word is one miss away, so it is checked a few
// backreferences later, fetched meanwhile: a cell that finishes while a pending
// check names it was open when it was named.
class CueTable {
 public:
  CueTable(NockStack& stack, uint64_t* directory) : stack_(stack), words_(reinterpret_cast<Word*>(directory)) {}

  static uint64_t directory_words(BitSlice input) { return input.words().size() * (sizeof(Word) / 8); }

  void enter_atom(uint64_t position, Atom atom) {
    enter(position, atom);
    mark_done(position);
  }
  // Returns the open cell's index.
  uint64_t open_cell(uint64_t position) { return enter(position, Noun::from_raw(position)); }
  // False when a pending check names the cell.
  bool finish_cell(uint64_t index, Noun cell) {
    const uint64_t position = entry(index).raw();
    for (uint64_t i = 0; i < pending_count_; ++i) {
      if (pending_[i] == position) return false;
    }
    mark_done(position);
    entry(index) = cell;
    return true;
  }

  // Whether a backreference read at `here` may name `position`; false as soon
  // as it or an earlier one is known not to name a done noun.
  bool check_later(uint64_t position, uint64_t here) {
    // A word not yet filled holds no start.
    if (position >= here || (position >> 6) >= filled_) return false;
    __builtin_prefetch(&words_[position >> 6]);
    if (pending_count_ < PENDING) {
      pending_[pending_count_++] = position;
      return true;
    }
    const bool earlier_done = is_done(pending_[oldest_]);
    pending_[oldest_] = position;
    oldest_ = (oldest_ + 1) % PENDING;
    return earlier_done;
  }
  // Whether every pending check names a done noun.
  bool settle() {
    for (uint64_t i = 0; i < pending_count_; ++i) {
      if (!is_done(pending_[i])) return false;
    }
    pending_count_ = 0;
    oldest_ = 0;
    return true;
  }

  // The index of the noun at a checked position.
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
  bool is_done(uint64_t position) const { return ((words_[position >> 6].done >> (position & 63)) & 1) != 0; }

  // Enough to cover a miss with the backreferences read meanwhile.
  static constexpr uint64_t PENDING = 8;

  NockStack& stack_;
  Word* words_;
  uint64_t filled_ = 0;
  uint64_t count_ = 0;
  Noun* first_ = nullptr;
  std::ptrdiff_t step_ = 1;
  uint64_t pending_[PENDING] = {};
  uint64_t pending_count_ = 0;
  uint64_t oldest_ = 0;
};

// Nouns go straight into the caller's frame, so the result needs no copy.
struct PreviousFrame {
  NockStack& stack;
  uint64_t* alloc_indirect(uint64_t words) {
    bitslice::check_word_count(words);
    return stack.raw_alloc_in_previous_frame(words + 2);
  }
  uint64_t* alloc_cell() { return stack.raw_alloc_in_previous_frame(3); }
};

// The position a backreference read at `here` names, its check pending.
std::expected<uint64_t, Error> read_backreference(BitReader& in, CueTable& table, uint64_t here) {
  const auto bits = in.rub();
  if (!bits) return std::unexpected(bits.error());
  if (*bits > 64) return std::unexpected(fail_error());
  if (*bits > in.remaining()) return std::unexpected(exit_error());
  const uint64_t position = in.read(*bits);
  if (!table.check_later(position, here)) return std::unexpected(exit_error());
  return position;
}

// Open cells form a chain through their memory, so decoding needs no work
// stack: the metadata word holds the enclosing open cell and flags, the tail
// word holds the cell's table index until the cell is done. A cell's head and
// tail are written when they are finished.
//
// A backreference's noun sits far back in the table, two misses away; the head
// or tail it fills holds its position for a while. Done cells with such a child
// form a second chain through their metadata words, and a few of them at a time
// are put right, their misses overlapping.
constexpr uint64_t IN_TAIL = 1;
constexpr uint64_t HEAD_DEFERRED = 2;
constexpr uint64_t TAIL_DEFERRED = 4;
constexpr uint64_t FLAGS = 7;

CellMemory* chained(const CellMemory* cell) { return reinterpret_cast<CellMemory*>(cell->metadata & ~FLAGS); }

class DeferredCells {
 public:
  void add(CellMemory* cell, uint64_t flags) {
    cell->metadata = reinterpret_cast<uint64_t>(chain_) | flags;
    chain_ = cell;
    ++count_;
  }
  bool full() const { return count_ == BATCH; }

  // Puts the named nouns in place, all positions checked: first each position's
  // directory word is asked for, then each noun.
  void resolve(const CueTable& table) {
    Noun* slots[2 * BATCH];
    uint64_t count = 0;
    for (CellMemory* cell = chain_; cell != nullptr;) {
      CellMemory* next = chained(cell);
      if ((cell->metadata & HEAD_DEFERRED) != 0) slots[count++] = &cell->head;
      if ((cell->metadata & TAIL_DEFERRED) != 0) slots[count++] = &cell->tail;
      cell->metadata = 0;
      cell = next;
    }
    for (uint64_t i = 0; i < count; ++i) __builtin_prefetch(table.directory_word(slots[i]->raw()));
    for (uint64_t i = 0; i < count; ++i) {
      *slots[i] = Noun::from_raw(table.index(slots[i]->raw()));
      __builtin_prefetch(&table.entry(slots[i]->raw()));
    }
    for (uint64_t i = 0; i < count; ++i) *slots[i] = table.entry(slots[i]->raw());
    chain_ = nullptr;
    count_ = 0;
  }

 private:
  // Enough misses to overlap, few enough cells to stay in cache.
  static constexpr uint64_t BATCH = 16;

  CellMemory* chain_ = nullptr;
  uint64_t count_ = 0;
};

std::expected<Noun, Error> decode(BitReader& in, CueTable& table, PreviousFrame allocator) {
  CellMemory* open = nullptr;
  DeferredCells deferred_cells;
  // An error stands only if no earlier backreference, still pending, failed.
  const auto fail = [&](Error error) -> std::expected<Noun, Error> {
    return std::unexpected(table.settle() ? error : exit_error());
  };
  for (;;) {
    const uint64_t start = in.cursor();
    Noun done;
    bool deferred = false;
    if (in.read(1) == 0) {
      const auto bits = in.rub();
      if (!bits) return fail(bits.error());
      const Atom atom = in.read_atom(allocator, *bits);
      table.enter_atom(start, atom);
      done = atom;
    } else if (in.read(1) == 1) {
      const auto position = read_backreference(in, table, start);
      if (!position) return fail(position.error());
      done = Noun::from_raw(*position);
      deferred = true;
    } else {
      const auto [cell, memory] = Cell::new_uninit(allocator);
      memory->metadata = reinterpret_cast<uint64_t>(open);
      memory->tail = Noun::from_raw(table.open_cell(start));
      open = memory;
      continue;
    }
    while (open != nullptr && (open->metadata & IN_TAIL) != 0) {
      CellMemory* finished = open;
      open = chained(finished);
      if (!table.finish_cell(finished->tail.raw(), Cell::from_raw_pointer(finished))) {
        return std::unexpected(exit_error());
      }
      finished->tail = done;
      const uint64_t flags = (finished->metadata & HEAD_DEFERRED) | (deferred ? TAIL_DEFERRED : 0);
      finished->metadata = 0;
      if (flags != 0) {
        deferred_cells.add(finished, flags);
        if (deferred_cells.full()) {
          if (!table.settle()) return std::unexpected(exit_error());
          deferred_cells.resolve(table);
        }
      }
      done = Cell::from_raw_pointer(finished);
      deferred = false;
    }
    if (open == nullptr) {
      if (!table.settle()) return std::unexpected(exit_error());
      deferred_cells.resolve(table);
      // The root is never a backreference: nothing starts before it.
      return done;
    }
    open->head = done;
    open->metadata |= IN_TAIL | (deferred ? HEAD_DEFERRED : 0);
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
  const auto words = input.words();
  const uint64_t word = cursor >> 6;
  const uint64_t shift = cursor & 63;
  uint64_t bits = words[word] >> shift;
  if (shift != 0 && word + 1 < words.size()) bits |= words[word + 1] << (64 - shift);
  const uint64_t present = std::min(n, length - cursor);
  cursor += present;
  return bits & low_bits(present);
}

Atom jam(NockStack& stack, Noun noun) {
  stack.frame_push(0);
  // Nothing may be pushed before the cell table: it sits at the stack's base.
  JamTables tables{.atoms = JamTable(stack, JamTable::Home::Allocations),
                   .cells = JamTable(stack, JamTable::Home::WorkStack)};
  BitWriter out(stack);
  // The walk's entries sit above the table on the lightweight stack, over one
  // that only shows which way the stack grows.
  const Noun* const bottom = stack.push<Noun>();
  *stack.push<Noun>() = noun;
  const std::ptrdiff_t step = stack.top<Noun>() - bottom;
  for (uint64_t pending = 1; pending > 0;) {
    const Noun* top = stack.top<Noun>();
    // The table is far bigger than any cache: the slots of the nouns that come
    // next are asked for now, so that their misses overlap.
    for (uint64_t k = 1; k < std::min<uint64_t>(pending, LOOKAHEAD + 1); ++k) {
      tables.cells.prefetch_home(top[-static_cast<std::ptrdiff_t>(k) * step]);
    }
    const Noun next = *top;
    stack.pop<Noun>();
    --pending;
    if (jam_one(tables, out, next)) {
      const Cell cell = next.as_cell_unchecked();
      prefetch(cell.tail());
      prefetch(cell.head());
      tables.cells.prefetch_home(cell.head());
      *stack.push<Noun>() = cell.tail();
      *stack.push<Noun>() = cell.head();
      pending += 2;
    }
  }
  stack.pop<Noun>();
  tables.cells.release();
  Atom result = out.finish();
  mem::preserve(result, stack);
  stack.frame_pop();
  return result;
}

std::expected<Noun, Error> cue(NockStack& stack, Atom atom) {
  return cue_bitslice(stack, atom.as_bitslice());
}

std::expected<Noun, Error> cue_bitslice(NockStack& stack, BitSlice input) {
  // The work frame holds the table's directory and, once the cleanup phase has
  // begun, its entries on the lightweight stack; nouns go to the caller's frame.
  stack.frame_push(0);
  CueTable table(stack, stack.raw_alloc(CueTable::directory_words(input)));
  stack.enter_cleanup_phase();
  BitReader in(input);
  auto result = decode(in, table, PreviousFrame{stack});
  stack.frame_pop();
  return result;
}

}  // namespace vm::serialization
