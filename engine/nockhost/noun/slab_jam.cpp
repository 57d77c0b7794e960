// The jam writer of NockJammer. A noun already written is found again through
// its mug, and structural comparison runs only among nouns of that mug.

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "nockhost/noun/slab.h"
#include "nockhost/noun/words.h"
#include "vm/mug.h"

namespace nockhost::noun::slab {
namespace {

using vm::noun::Atom;

constexpr uint64_t low_bits(uint64_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// The output, least significant bit first, in a zeroed byte vector that is
// handed over as it stands: only 1 bits are ever written, and the vector keeps
// 16 bytes of room past the cursor for the word-wide writes.
class BitWriter {
 public:
  BitWriter() { grow(1 << 16); }

  uint64_t cursor() const { return cursor_; }

  // The low n <= 64 bits of `value`, which has no bit above them.
  void write(uint64_t value, uint64_t n) {
    reserve(n);
    uint8_t* at = bytes_.data() + cursor_ / 8;
    const uint64_t shift = cursor_ & 7;
    uint64_t word;
    std::memcpy(&word, at, 8);
    word |= value << shift;
    std::memcpy(at, &word, 8);
    if (shift + n > 64) at[8] |= static_cast<uint8_t>(value >> (64 - shift));
    cursor_ += n;
  }
  void skip(uint64_t n) {
    reserve(n);
    cursor_ += n;
  }
  void write_words(const uint64_t* source, uint64_t bits) {
    for (; bits >= 64; bits -= 64) write(*source++, 64);
    if (bits != 0) write(*source & low_bits(bits), bits);
  }

  std::vector<uint8_t> finish() && {
    bytes_.resize((cursor_ + 7) / 8);
    return std::move(bytes_);
  }

 private:
  // Large outputs go onto huge pages before their first touch, which cuts
  // the page faults of a jam of many megabytes several hundredfold.
  void reserve(uint64_t bits) {
    const uint64_t needed = (cursor_ + bits) / 8 + 16;
    if (needed > bytes_.size()) [[unlikely]] grow(std::max<uint64_t>(needed, bytes_.size() * 2));
  }
  void grow(uint64_t size) {
    bytes_.reserve(size);
    words::advise_huge_pages(bytes_.data(), size);
    bytes_.resize(size);
  }

  std::vector<uint8_t> bytes_;
  uint64_t cursor_ = 0;
};

uint64_t met0(Atom atom) {
  if (atom.is_direct()) return static_cast<uint64_t>(std::bit_width(atom.as_noun().raw()));
  const auto words = atom.as_indirect()->as_slice();
  return (words.size() - 1) * 64 + static_cast<uint64_t>(std::bit_width(words.back()));
}

// mat(value) after the tag bits.
void write_mat(BitWriter& out, Atom value) {
  const uint64_t a = met0(value);
  if (a == 0) {
    out.write(1, 1);
    return;
  }
  const uint64_t c = static_cast<uint64_t>(std::bit_width(a));
  out.skip(c);
  out.write(1, 1);
  out.write(a & low_bits(c - 1), c - 1);
  if (value.is_direct()) {
    out.write(value.as_noun().raw(), a);
  } else {
    out.write_words(value.as_indirect()->data(), a);
  }
}

void write_backref(BitWriter& out, uint64_t offset) {
  out.write(0b11, 2);
  write_mat(out, vm::noun::DirectAtom::new_unchecked(offset));
}

void write_atom_itself(BitWriter& out, Atom atom) {
  out.write(0, 1);
  write_mat(out, atom);
}

// Nouns written so far with their offsets, found by mug: open addressing,
// home slot by the low mug bits, linear probing, a load of at most one half.
// Mugs are compared before nouns, so a probe rarely touches a noun's memory.
class WrittenTable {
 public:
  WrittenTable() { rehash(1 << 12); }
  ~WrittenTable() { release(slots_, mask_ + 1); }
  WrittenTable(const WrittenTable&) = delete;
  WrittenTable& operator=(const WrittenTable&) = delete;

  // The offset of a written noun equal to `noun`.
  std::optional<uint64_t> find(Noun noun, uint32_t mug) const {
    for (uint64_t i = mug & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.offset == EMPTY) return std::nullopt;
      if (slot.mug == mug && slab_noun_equality(slot.noun, noun)) return slot.offset;
    }
  }
  // Starts loading the home slot of a cell, whose mug is cached.
  void prefetch(Noun noun) const {
    if (noun.is_cell()) __builtin_prefetch(&slots_[*noun.as_allocated_unchecked().cached_mug() & mask_]);
  }
  // For a noun that find has just missed.
  void insert(Noun noun, uint32_t mug, uint64_t offset) {
    if ((count_ + 1) * 2 > mask_ + 1) rehash((mask_ + 1) * 2);
    place({noun, offset, mug});
    ++count_;
  }

 private:
  static constexpr uint64_t EMPTY = ~uint64_t{0};
  struct Slot {
    Noun noun;
    uint64_t offset;
    uint64_t mug;
  };

  static void release(Slot* slots, uint64_t count) {
    words::release(reinterpret_cast<uint64_t*>(slots), count * 3);
  }
  void place(const Slot& entry) {
    uint64_t i = entry.mug & mask_;
    while (slots_[i].offset != EMPTY) i = (i + 1) & mask_;
    slots_[i] = entry;
  }
  void rehash(uint64_t capacity) {
    Slot* old = std::exchange(slots_, reinterpret_cast<Slot*>(words::allocate(capacity * 3)));
    const uint64_t old_capacity = old == nullptr ? 0 : mask_ + 1;
    mask_ = capacity - 1;
    for (uint64_t i = 0; i < capacity; ++i) slots_[i].offset = EMPTY;
    for (uint64_t i = 0; i < old_capacity; ++i) {
      if (old[i].offset != EMPTY) place(old[i]);
    }
    release(old, old_capacity);
  }

  Slot* slots_ = nullptr;
  uint64_t mask_ = 0;
  uint64_t count_ = 0;
};

// An atom met again is a backreference only when its first offset is shorter
// than the atom. An atom no longer than the cursor now can never be one to an
// entry made now, so it is not entered: later copies of it are written again
// either way, and the table stays small.
void write_atom(BitWriter& out, WrittenTable& written, Atom atom) {
  const uint64_t bits = met0(atom);
  const uint32_t mug = *vm::mug::get_mug(atom);
  const auto offset = written.find(atom, mug);
  if (offset && bits > static_cast<uint64_t>(std::bit_width(*offset))) {
    write_backref(out, *offset);
    return;
  }
  if (!offset && bits > static_cast<uint64_t>(std::bit_width(out.cursor()))) {
    written.insert(atom, mug, out.cursor());
  }
  write_atom_itself(out, atom);
}

}  // namespace

std::vector<uint8_t> NockJammer::jam(Noun noun) {
  slab_mug(noun);
  BitWriter out;
  WrittenTable written;
  std::vector<Noun> work{noun};
  while (!work.empty()) {
    const Noun next = work.back();
    work.pop_back();
    if (next.is_atom()) {
      write_atom(out, written, next.as_atom_unchecked());
      continue;
    }
    const uint32_t mug = *next.as_allocated_unchecked().cached_mug();
    if (const auto offset = written.find(next, mug)) {
      write_backref(out, *offset);
      continue;
    }
    written.insert(next, mug, out.cursor());
    out.write(0b01, 2);
    const auto cell = next.as_cell_unchecked();
    written.prefetch(cell.head());
    written.prefetch(cell.tail());
    work.push_back(cell.tail());
    work.push_back(cell.head());
  }
  return std::move(out).finish();
}

}  // namespace nockhost::noun::slab
