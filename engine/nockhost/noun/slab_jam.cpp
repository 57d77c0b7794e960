// The jam writer of NockJammer. A noun already written is found again through
// its mug: the table maps a mug to the chain of (noun, offset) entries written
// with it, and structural comparison runs only along that chain.

#include <bit>
#include <cstring>

#include "nockhost/noun/slab.h"
#include "nockhost/noun/word_map.h"
#include "vm/mug.h"

namespace nockhost::noun::slab {
namespace {

using vm::noun::Atom;

constexpr uint64_t low_bits(uint64_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// The output, least significant bit first, in zeroed words: only 1 bits are
// ever written.
class BitWriter {
 public:
  uint64_t cursor() const { return cursor_; }

  // The low n <= 64 bits of `value`, which has no bit above them.
  void write(uint64_t value, uint64_t n) {
    reserve(n);
    const uint64_t word = cursor_ >> 6;
    const uint64_t shift = cursor_ & 63;
    words_[word] |= value << shift;
    if (shift != 0 && shift + n > 64) words_[word + 1] |= value >> (64 - shift);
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

  std::vector<uint8_t> finish() const {
    std::vector<uint8_t> bytes((cursor_ + 7) / 8);
    std::memcpy(bytes.data(), words_.data(), bytes.size());
    return bytes;
  }

 private:
  void reserve(uint64_t bits) {
    const uint64_t needed = (cursor_ + bits + 63) / 64 + 1;
    if (needed > words_.size()) words_.resize(std::max<uint64_t>(needed, words_.size() * 2));
  }

  std::vector<uint64_t> words_ = std::vector<uint64_t>(64);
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

// Nouns written so far, in chains by mug.
class WrittenTable {
 public:
  // The offset of a written noun equal to `noun`.
  std::optional<uint64_t> find(Noun noun, uint32_t mug) const {
    const uint64_t* head = heads_.find(mug);
    for (uint64_t i = head ? *head : NONE; i != NONE; i = entries_[i].next) {
      if (slab_noun_equality(entries_[i].noun, noun)) return entries_[i].offset;
    }
    return std::nullopt;
  }
  // Appends at the end of the mug's chain, so earlier entries are tried first.
  void insert(Noun noun, uint32_t mug, uint64_t offset) {
    const uint64_t index = entries_.size();
    entries_.push_back({noun, offset, NONE});
    if (const uint64_t* tail = tails_.find(mug)) {
      entries_[*tail].next = index;
    } else {
      heads_.insert(mug, index);
    }
    tails_.insert(mug, index);
  }

 private:
  static constexpr uint64_t NONE = ~uint64_t{0};
  struct Entry {
    Noun noun;
    uint64_t offset;
    uint64_t next;
  };
  std::vector<Entry> entries_;
  word_map::WordMap heads_;
  word_map::WordMap tails_;
};

}  // namespace

std::vector<uint8_t> NockJammer::jam(Noun noun) {
  slab_mug(noun);
  BitWriter out;
  WrittenTable written;
  std::vector<Noun> work{noun};
  while (!work.empty()) {
    const Noun next = work.back();
    work.pop_back();
    const uint32_t mug = *vm::mug::get_mug(next);
    if (const auto offset = written.find(next, mug)) {
      const bool shorter_as_atom = next.is_atom() && met0(next.as_atom_unchecked()) <=
                                                         static_cast<uint64_t>(std::bit_width(*offset));
      if (shorter_as_atom) {
        out.write(0, 1);
        write_mat(out, next.as_atom_unchecked());
      } else {
        write_backref(out, *offset);
      }
      continue;
    }
    written.insert(next, mug, out.cursor());
    if (next.is_cell()) {
      out.write(0b01, 2);
      const auto cell = next.as_cell_unchecked();
      work.push_back(cell.tail());
      work.push_back(cell.head());
      continue;
    }
    out.write(0, 1);
    write_mat(out, next.as_atom_unchecked());
  }
  return out.finish();
}

}  // namespace nockhost::noun::slab
