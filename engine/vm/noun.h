#pragma once
// Nouns: one 64-bit word each, passed by value.
//
//   top bits 0    direct atom, the value itself (0 .. DIRECT_MAX)
//   top bits 10   indirect atom, word address >> 3 of [metadata, size n, n data words]
//   top bits 110  cell, word address >> 3 of [metadata, head, tail]
//   top bits 111  forwarding word, only inside an old allocation while it is preserved
//
// Atoms are kept in normal form: a value below 2^63 is always direct, and an
// indirect atom has no high zero data word. The metadata word caches the mug in
// its low 31 bits (0: none yet); jam marks the cells it has walked, and notes
// where it wrote them, in its high half while it runs, and clears every mark
// and note before it returns or fails. Nouns are immutable once built, apart
// from that cache, jam's marks and notes and the reference rewrites of
// preservation and unifying equality.
//
// The views DirectAtom, IndirectAtom, Atom, Cell and Allocated are the same word
// with a checked tag; each converts implicitly to Noun. Constructors take any
// NounAllocator (the NockStack, or a slab outside it) and are named T::new_*.

#include <concepts>
#include <cstdint>
#include <cstring>
#include <expected>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vm/bitslice.h"
#include "vm/panic.h"

namespace vm::noun {

using bitslice::BitSlice;
using bitslice::BitSliceMut;

inline constexpr uint64_t DIRECT_MAX = 0x7fff'ffff'ffff'ffffULL;
inline constexpr uint64_t INDIRECT_TAG = 0x8000'0000'0000'0000ULL;
inline constexpr uint64_t CELL_TAG = 0xC000'0000'0000'0000ULL;
inline constexpr uint64_t FORWARDING_TAG = 0xE000'0000'0000'0000ULL;
inline constexpr uint64_t TAG_MASK_2 = 0xC000'0000'0000'0000ULL;
inline constexpr uint64_t TAG_MASK_3 = 0xE000'0000'0000'0000ULL;
// Low bits of the metadata word that hold the cached mug.
inline constexpr uint64_t MUG_MASK = 0x7fff'ffffULL;

enum class Error : uint8_t {
  NotAllocated,
  NotAtom,
  NotCell,
  NotDirectAtom,
  NotIndirectAtom,
  NotRepresentable,
};
// Display text ("not a cell").
std::string_view error_text(Error error);
// Debug form: the variant name ("NotCell").
std::string_view error_name(Error error);
std::ostream& operator<<(std::ostream& out, Error error);

template <class T>
using Result = std::expected<T, Error>;

// Where constructors get their memory: n + 2 words for an indirect atom of n
// words, 3 words for a cell, both 8-byte aligned.
template <class A>
concept NounAllocator = requires(A& allocator, uint64_t words) {
  { allocator.alloc_indirect(words) } -> std::same_as<uint64_t*>;
  { allocator.alloc_cell() } -> std::same_as<uint64_t*>;
};

// Fatal unless the allocator honoured the 8-byte alignment that tagging relies on.
[[noreturn]] void fail_unaligned(const void* memory,
                                 std::source_location where = std::source_location::current());
inline void check_aligned(const void* memory) {
  if (reinterpret_cast<uintptr_t>(memory) & 7) [[unlikely]] fail_unaligned(memory);
}

// The forwarding word naming the copy at `copy`, written over the second word
// (an atom's size, a cell's head) of a noun copied out of its memory.
inline uint64_t forwarding_word(const uint64_t* copy) {
  return FORWARDING_TAG | (reinterpret_cast<uint64_t>(copy) >> 3);
}

class DirectAtom;
class IndirectAtom;
class Atom;
class Cell;
class Allocated;

class Noun {
 public:
  constexpr Noun() = default;
  static constexpr Noun from_raw(uint64_t raw) { return Noun(raw); }
  constexpr uint64_t raw() const { return raw_; }

  constexpr bool is_direct() const { return static_cast<int64_t>(raw_) >= 0; }
  constexpr bool is_indirect() const { return (raw_ & TAG_MASK_2) == INDIRECT_TAG; }
  constexpr bool is_cell() const { return raw_ + 0x4000'0000'0000'0000ULL <= 0x1fff'ffff'ffff'ffffULL; }
  constexpr bool is_atom() const { return is_direct() || is_indirect(); }
  constexpr bool is_allocated() const { return is_indirect() || is_cell(); }
  constexpr bool is_forwarding() const { return (raw_ & TAG_MASK_3) == FORWARDING_TAG; }
  // Physical identity: the same word. Structural equality is unifying_equality.
  constexpr bool is_same(Noun other) const { return raw_ == other.raw_; }

  Result<DirectAtom> as_direct() const;
  Result<IndirectAtom> as_indirect() const;
  Result<Atom> as_atom() const;
  Result<Cell> as_cell() const;
  Result<Allocated> as_allocated() const;
  // For callers that have tested the tag already.
  DirectAtom as_direct_unchecked() const;
  IndirectAtom as_indirect_unchecked() const;
  Atom as_atom_unchecked() const;
  Cell as_cell_unchecked() const;
  Allocated as_allocated_unchecked() const;

  // Nock's slot operator; the axis bits below the leading 1, from the top, pick
  // head (0) or tail (1).
  Result<Noun> raw_slot(BitSlice axis) const;
  Result<Noun> raw_slot(Atom axis) const;

 private:
  constexpr explicit Noun(uint64_t raw) : raw_(raw) {}
  uint64_t raw_ = 0;
};

class DirectAtom {
 public:
  static constexpr DirectAtom new_unchecked(uint64_t value) { return DirectAtom(value); }
  static DirectAtom new_panic(uint64_t value,
                              std::source_location where = std::source_location::current()) {
    if (value > DIRECT_MAX) [[unlikely]] panic("Number is greater than DIRECT_MAX", where);
    return DirectAtom(value);
  }

  constexpr uint64_t data() const { return value_; }
  constexpr Noun as_noun() const { return Noun::from_raw(value_); }
  constexpr operator Noun() const { return as_noun(); }
  operator Atom() const;

  uint64_t bit_size() const { return 64 - static_cast<uint64_t>(std::countl_zero(value_)); }
  // Borrows this object's word: a view of a temporary would dangle.
  BitSlice as_bitslice() const& { return {&value_, 1}; }
  BitSlice as_bitslice() const&& = delete;
  std::vector<uint8_t> to_be_bytes() const;

 private:
  constexpr explicit DirectAtom(uint64_t value) : value_(value) {}
  uint64_t value_;
};

// A direct atom of `value`; fatal "Number is greater than DIRECT_MAX" above it.
inline DirectAtom D(uint64_t value, std::source_location where = std::source_location::current()) {
  return DirectAtom::new_panic(value, where);
}

// Hoon's yes/no: 0 is yes, 1 is no.
inline DirectAtom loobean(bool yes) { return DirectAtom::new_unchecked(yes ? 0 : 1); }

class IndirectAtom {
 public:
  static IndirectAtom from_raw_pointer(const uint64_t* memory) {
    return IndirectAtom(INDIRECT_TAG | (reinterpret_cast<uint64_t>(memory) >> 3));
  }

  // n zero data words and the address of the first, for the caller to fill and
  // then normalise. n = 0 still gets one word: an atom has at least one.
  template <NounAllocator A>
  static std::pair<IndirectAtom, uint64_t*> new_zeroed(A& allocator, uint64_t words) {
    bitslice::check_word_count(words);
    const uint64_t size = words == 0 ? 1 : words;
    uint64_t* memory = allocator.alloc_indirect(size);
    check_aligned(memory);
    memory[0] = 0;
    memory[1] = size;
    std::memset(memory + 2, 0, size * 8);
    return {from_raw_pointer(memory), memory + 2};
  }
  template <NounAllocator A>
  static std::pair<IndirectAtom, BitSliceMut> new_zeroed_bitslice(A& allocator, uint64_t words) {
    auto [atom, data] = new_zeroed(allocator, words);
    return {atom, BitSliceMut(data, words)};
  }
  // The bytes little-endian, high zero words trimmed but never made direct.
  template <NounAllocator A>
  static IndirectAtom new_from_le_bytes(A& allocator, std::span<const uint8_t> bytes) {
    auto [atom, data] = new_zeroed(allocator, (bytes.size() + 7) / 8);
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    atom.trim();
    return atom;
  }
  // One word; meant for values of 2^63 and above.
  template <NounAllocator A>
  static IndirectAtom new_from_u64(A& allocator, uint64_t value) {
    auto [atom, data] = new_zeroed(allocator, 1);
    data[0] = value;
    return atom;
  }

  uint64_t* to_raw_pointer() const { return reinterpret_cast<uint64_t*>(raw_ << 3); }
  uint64_t size() const { return to_raw_pointer()[1]; }
  const uint64_t* data() const { return to_raw_pointer() + 2; }
  std::span<const uint64_t> as_slice() const { return {data(), size()}; }
  std::span<const uint8_t> as_bytes() const {
    return {reinterpret_cast<const uint8_t*>(data()), size() * 8};
  }
  BitSlice as_bitslice() const { return {data(), size()}; }
  // 8 × size bytes, most significant first, leading zeros of the top word kept.
  std::vector<uint8_t> to_be_bytes() const;
  // Lowers the size word past high zero words; a result below 2^63 is direct.
  Atom normalize_as_atom() const;

  constexpr Noun as_noun() const { return Noun::from_raw(raw_); }
  constexpr operator Noun() const { return as_noun(); }
  operator Atom() const;
  operator Allocated() const;

 private:
  friend class Noun;
  friend class Atom;
  constexpr explicit IndirectAtom(uint64_t raw) : raw_(raw) {}
  void trim() const;
  uint64_t raw_;
};

class Atom {
 public:
  // Normal form: a value that fits below 2^63 is direct.
  template <NounAllocator A>
  static Atom from_le_bytes(A& allocator, std::span<const uint8_t> bytes) {
    if (bytes.size() <= 8) {
      uint64_t value = 0;
      if (!bytes.empty()) std::memcpy(&value, bytes.data(), bytes.size());
      return new_from_u64(allocator, value);
    }
    return IndirectAtom::new_from_le_bytes(allocator, bytes).normalize_as_atom();
  }
  template <NounAllocator A>
  static Atom new_from_u64(A& allocator, uint64_t value) {
    if (value <= DIRECT_MAX) return DirectAtom::new_unchecked(value);
    return IndirectAtom::new_from_u64(allocator, value);
  }

  constexpr bool is_direct() const { return as_noun().is_direct(); }
  constexpr bool is_indirect() const { return !is_direct(); }
  Result<DirectAtom> as_direct() const { return as_noun().as_direct(); }
  Result<IndirectAtom> as_indirect() const { return as_noun().as_indirect(); }

  // Data words: 1 for a direct atom.
  uint64_t size() const { return is_direct() ? 1 : IndirectAtom(raw_).size(); }
  // Borrows this object's word when direct: a view of a temporary would dangle.
  BitSlice as_bitslice() const& {
    return is_direct() ? BitSlice(&raw_, 1) : IndirectAtom(raw_).as_bitslice();
  }
  BitSlice as_bitslice() const&& = delete;
  // A direct atom gives 8 bytes; an indirect one 8 × size.
  std::vector<uint8_t> to_be_bytes() const;
  // (low word, high word); NotRepresentable past two words.
  Result<std::pair<uint64_t, uint64_t>> as_u64_pair() const;
  // The value when it fits one word; NotRepresentable otherwise.
  Result<uint64_t> as_u64() const;

  constexpr Noun as_noun() const { return Noun::from_raw(raw_); }
  constexpr operator Noun() const { return as_noun(); }

 private:
  friend class Noun;
  friend class DirectAtom;
  friend class IndirectAtom;
  constexpr explicit Atom(uint64_t raw) : raw_(raw) {}
  uint64_t raw_;
};

// Layout of a cell's three words.
struct CellMemory {
  uint64_t metadata;
  Noun head;
  Noun tail;
};

class Cell {
 public:
  static Cell from_raw_pointer(const CellMemory* memory) {
    return Cell(CELL_TAG | (reinterpret_cast<uint64_t>(memory) >> 3));
  }

  // The cell and its memory, head and tail left for the caller to write.
  template <NounAllocator A>
  static std::pair<Cell, CellMemory*> new_uninit(A& allocator) {
    uint64_t* words = allocator.alloc_cell();
    check_aligned(words);
    auto* memory = reinterpret_cast<CellMemory*>(words);
    memory->metadata = 0;
    return {from_raw_pointer(memory), memory};
  }
  template <NounAllocator A>
  static Cell new_(A& allocator, Noun head, Noun tail) {
    auto [cell, memory] = new_uninit(allocator);
    memory->head = head;
    memory->tail = tail;
    return cell;
  }
  // [x0 [x1 ... [x(k-2) x(k-1)]]]; fatal for fewer than two nouns.
  template <NounAllocator A>
  static Cell new_tuple(A& allocator, std::span<const Noun> nouns,
                        std::source_location where = std::source_location::current()) {
    if (nouns.size() < 2) [[unlikely]] panic("Cannot create tuple with fewer than 2 elements", where);
    Cell tuple = new_(allocator, nouns[nouns.size() - 2], nouns[nouns.size() - 1]);
    for (size_t i = nouns.size() - 2; i-- > 0;) tuple = new_(allocator, nouns[i], tuple);
    return tuple;
  }
  template <NounAllocator A>
  static Cell new_tuple(A& allocator, std::initializer_list<Noun> nouns,
                        std::source_location where = std::source_location::current()) {
    return new_tuple(allocator, std::span<const Noun>(nouns.begin(), nouns.size()), where);
  }

  CellMemory* to_raw_pointer() const { return reinterpret_cast<CellMemory*>(raw_ << 3); }
  Noun head() const { return to_raw_pointer()->head; }
  Noun tail() const { return to_raw_pointer()->tail; }
  Noun* head_pointer() const { return &to_raw_pointer()->head; }
  Noun* tail_pointer() const { return &to_raw_pointer()->tail; }

  Result<Noun> raw_slot(BitSlice axis) const { return as_noun().raw_slot(axis); }
  Result<Noun> raw_slot(Atom axis) const;

  constexpr Noun as_noun() const { return Noun::from_raw(raw_); }
  constexpr operator Noun() const { return as_noun(); }
  operator Allocated() const;

 private:
  friend class Noun;
  constexpr explicit Cell(uint64_t raw) : raw_(raw) {}
  uint64_t raw_;
};

// An indirect atom or a cell: the nouns with memory and a metadata word.
class Allocated {
 public:
  uint64_t* to_raw_pointer() const { return reinterpret_cast<uint64_t*>(raw_ << 3); }
  constexpr bool is_indirect() const { return as_noun().is_indirect(); }
  constexpr bool is_cell() const { return as_noun().is_cell(); }
  IndirectAtom as_indirect_unchecked() const { return as_noun().as_indirect_unchecked(); }
  Cell as_cell_unchecked() const { return as_noun().as_cell_unchecked(); }

  uint64_t& metadata() const { return to_raw_pointer()[0]; }
  std::optional<uint32_t> cached_mug() const {
    const auto mug = static_cast<uint32_t>(metadata() & MUG_MASK);
    return mug == 0 ? std::nullopt : std::optional<uint32_t>(mug);
  }
  // Replaces the low 32 bits only; the high half is not ours.
  void set_cached_mug(uint32_t mug) const {
    metadata() = (metadata() & ~uint64_t{0xffff'ffff}) | (mug & MUG_MASK);
  }

  constexpr Noun as_noun() const { return Noun::from_raw(raw_); }
  constexpr operator Noun() const { return as_noun(); }

 private:
  friend class Noun;
  constexpr explicit Allocated(uint64_t raw) : raw_(raw) {}
  uint64_t raw_;
};

inline DirectAtom::operator Atom() const { return Atom(value_); }
inline IndirectAtom::operator Atom() const { return Atom(raw_); }
inline IndirectAtom::operator Allocated() const { return as_noun().as_allocated_unchecked(); }
inline Cell::operator Allocated() const { return as_noun().as_allocated_unchecked(); }

inline DirectAtom Noun::as_direct_unchecked() const { return DirectAtom::new_unchecked(raw_); }
inline IndirectAtom Noun::as_indirect_unchecked() const { return IndirectAtom(raw_); }
inline Atom Noun::as_atom_unchecked() const { return Atom(raw_); }
inline Cell Noun::as_cell_unchecked() const { return Cell(raw_); }
inline Allocated Noun::as_allocated_unchecked() const { return Allocated(raw_); }

inline Result<DirectAtom> Noun::as_direct() const {
  if (!is_direct()) return std::unexpected(Error::NotDirectAtom);
  return as_direct_unchecked();
}
inline Result<IndirectAtom> Noun::as_indirect() const {
  if (!is_indirect()) return std::unexpected(Error::NotIndirectAtom);
  return as_indirect_unchecked();
}
inline Result<Atom> Noun::as_atom() const {
  if (!is_atom()) return std::unexpected(Error::NotAtom);
  return as_atom_unchecked();
}
inline Result<Cell> Noun::as_cell() const {
  if (!is_cell()) return std::unexpected(Error::NotCell);
  return as_cell_unchecked();
}
inline Result<Allocated> Noun::as_allocated() const {
  if (!is_allocated()) return std::unexpected(Error::NotAllocated);
  return as_allocated_unchecked();
}

// A Hoon tape: the text's bytes as a null-terminated list, first byte at the head.
template <NounAllocator A>
Noun tape(A& allocator, std::string_view text) {
  Noun list = DirectAtom::new_unchecked(0);
  for (size_t i = text.size(); i-- > 0;) {
    list = Cell::new_(allocator, DirectAtom::new_unchecked(static_cast<uint8_t>(text[i])), list);
  }
  return list;
}

// Debug rendering, e.g. [1, %ab, 0x_0000000000000001_0000000000000000]. Walks
// with an explicit work stack, so depth is bounded by memory, not the C++ stack.
void render(std::ostream& out, Noun noun);
std::string debug_string(Noun noun);
std::ostream& operator<<(std::ostream& out, Noun noun);

}  // namespace vm::noun
