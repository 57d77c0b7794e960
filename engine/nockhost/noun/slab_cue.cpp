// The cue reader of NockJammer. Input comes from outside the engine (mining
// tasks, nonces), so every length it claims is checked against what is left of
// the input before it is used to read or allocate.

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>

#include "nockhost/noun/slab.h"
#include "nockhost/noun/words.h"
#include "vm/log.h"
#include "vm/panic.h"

namespace nockhost::noun::slab {
namespace {

using vm::noun::Cell;
using vm::noun::DirectAtom;
using vm::noun::IndirectAtom;

// Bit counts stay below 2^61, clear of overflow in every sum below.
constexpr uint64_t MAX_INPUT_BYTES = uint64_t{1} << 58;

constexpr uint64_t low_bits(uint64_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// The input, least significant bit of each byte first.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes), length_(bytes.size() * 8) {}

  // Bits left from `position` on (0 past the end).
  uint64_t left(uint64_t position) const { return position < length_ ? length_ - position : 0; }
  // The n <= 64 bits at `position`; bits past the end read as 0.
  uint64_t read(uint64_t position, uint64_t n) const {
    if (n == 0) return 0;
    const uint64_t byte = position >> 3;
    const uint64_t shift = position & 7;
    uint64_t value = load(byte) >> shift;
    if (shift + n > 64 && byte + 8 < bytes_.size()) value |= uint64_t{bytes_[byte + 8]} << (64 - shift);
    return value & low_bits(n);
  }
  // The number of 0 bits from `position` up to the next 1 bit; none when the
  // input ends first.
  std::optional<uint64_t> zeros_from(uint64_t position) const {
    for (uint64_t at = position; at < length_;) {
      const uint64_t window = read(at, std::min<uint64_t>(64, length_ - at));
      if (window != 0) return at - position + static_cast<uint64_t>(std::countr_zero(window));
      at += 64;
    }
    return std::nullopt;
  }

 private:
  uint64_t load(uint64_t byte) const {
    uint64_t value = 0;
    if (byte + 8 <= bytes_.size()) [[likely]] {
      std::memcpy(&value, bytes_.data() + byte, 8);
    } else if (byte < bytes_.size()) {
      std::memcpy(&value, bytes_.data() + byte, bytes_.size() - byte);
    }
    return value;
  }

  std::span<const uint8_t> bytes_;
  uint64_t length_;
};

// A mat-encoded number, read from where its zero run begins.
struct Span {
  uint64_t length;  // bits of the value, b
  uint64_t start;   // where the value bits begin
};

enum class Kind : uint8_t { Atom, Backref };

// The nouns read so far by bit offset. Nouns are entered as they start, so
// offsets arrive in increasing order and the table is a plain list; a cell is
// entered incomplete and completed once its head and tail are read, and an
// incomplete cell is not found (a cell cannot reference itself). A coarse index
// gives, for each 64-bit stretch of the input, the first entry at or after it,
// and at most 32 entries start in one stretch: a lookup is a short scan.
class OffsetTable {
 public:
  // Returns the entry's index.
  uint64_t add(uint64_t offset, Noun noun, bool complete) {
    while (stretch_starts_.size() <= offset / 64) words::append(stretch_starts_, uint64_t{entries_.size()});
    words::append(entries_, Entry{complete ? offset : offset | INCOMPLETE, noun});
    return entries_.size() - 1;
  }
  void complete(uint64_t index) { entries_[index].offset &= ~INCOMPLETE; }
  const Noun* find(uint64_t offset) const {
    if (offset / 64 >= stretch_starts_.size()) return nullptr;
    for (uint64_t i = stretch_starts_[offset / 64]; i < entries_.size(); ++i) {
      const uint64_t at = entries_[i].offset & ~INCOMPLETE;
      if (at > offset) return nullptr;
      if (at == offset) return entries_[i].offset == offset ? &entries_[i].noun : nullptr;
    }
    return nullptr;
  }

 private:
  // Offsets stay below 2^61, so the top bit is free.
  static constexpr uint64_t INCOMPLETE = uint64_t{1} << 63;
  struct Entry {
    uint64_t offset;
    Noun noun;
  };
  std::vector<Entry> entries_;
  std::vector<uint64_t> stretch_starts_;
};

class Reader {
 public:
  Reader(NounSlab& slab, std::span<const uint8_t> bytes) : slab_(slab), in_(bytes) {}

  std::expected<Noun, CueError> run() {
    Noun result;
    std::vector<Item> work{{false, 0, &result}};
    while (!work.empty()) {
      ++counter_;
      Item& item = work.back();
      if (item.finish) {
        offsets_.complete(item.entry);
        work.pop_back();
        continue;
      }
      Noun* destination = item.destination;
      const uint64_t start = cursor_;
      if (in_.left(start) == 0) return std::unexpected(CueError::TruncatedBuffer);
      if (in_.read(start, 1) == 0) {
        work.pop_back();
        const auto atom = read_atom(start + 1);
        if (!atom) return std::unexpected(atom.error());
        *destination = *atom;
        offsets_.add(start, *atom, true);
        continue;
      }
      if (in_.left(start + 1) == 0) return std::unexpected(CueError::TruncatedBuffer);
      if (in_.read(start + 1, 1) == 1) {
        work.pop_back();
        const auto noun = read_backref(start + 2);
        if (!noun) return std::unexpected(noun.error());
        *destination = *noun;
        continue;
      }
      const auto [cell, memory] = Cell::new_uninit(slab_);
      *destination = cell;
      item = {true, offsets_.add(start, cell, false), destination};
      cursor_ = start + 2;
      work.push_back({false, 0, &memory->tail});
      work.push_back({false, 0, &memory->head});
    }
    if (vm::log::enabled(vm::log::Level::Trace)) {
      vm::log::emit(vm::log::Level::Trace, "nockhost::noun::slab",
                    "cue_into: noun_counter " + std::to_string(counter_));
    }
    return result;
  }

 private:
  // Read a noun into *destination, or complete the cell of table entry `entry`.
  struct Item {
    bool finish;
    uint64_t entry;
    Noun* destination;
  };

  // The length and place of the number whose zero run begins at `position`;
  // the cursor moves past it.
  std::expected<Span, CueError> read_span(uint64_t position, Kind kind) {
    const auto zeros = in_.zeros_from(position);
    if (!zeros) return std::unexpected(CueError::TruncatedBuffer);
    const uint64_t z = *zeros;
    if (z == 0) {
      cursor_ = position + 1;
      return Span{0, cursor_};
    }
    const uint64_t length_bits = position + z + 1;
    if (z > 64) {
      if (kind == Kind::Atom || in_.left(length_bits) < z - 1) {
        return std::unexpected(CueError::TruncatedBuffer);
      }
      return std::unexpected(CueError::BackrefTooBig);
    }
    if (in_.left(length_bits) < z - 1) return std::unexpected(CueError::TruncatedBuffer);
    const uint64_t b = in_.read(length_bits, z - 1) | (uint64_t{1} << (z - 1));
    const uint64_t start = length_bits + z - 1;
    if (kind == Kind::Backref && b > 64) return std::unexpected(CueError::BackrefTooBig);
    if (in_.left(start) < b) return std::unexpected(CueError::TruncatedBuffer);
    cursor_ = start + b;
    return Span{b, start};
  }

  std::expected<Noun, CueError> read_atom(uint64_t position) {
    const auto span = read_span(position, Kind::Atom);
    if (!span) return std::unexpected(span.error());
    if (span->length < 64) return DirectAtom::new_unchecked(in_.read(span->start, span->length));
    const uint64_t words = (span->length + 63) / 64;
    auto [atom, data] = IndirectAtom::new_zeroed(slab_, words);
    for (uint64_t i = 0; i < words; ++i) {
      data[i] = in_.read(span->start + i * 64, std::min<uint64_t>(64, span->length - i * 64));
    }
    return atom.normalize_as_atom();
  }

  std::expected<Noun, CueError> read_backref(uint64_t position) {
    const auto span = read_span(position, Kind::Backref);
    if (!span) return std::unexpected(span.error());
    const uint64_t offset = in_.read(span->start, span->length);
    const Noun* noun = offsets_.find(offset);
    if (noun == nullptr) return std::unexpected(CueError::BadBackref);
    return *noun;
  }

  NounSlab& slab_;
  BitReader in_;
  uint64_t cursor_ = 0;
  uint64_t counter_ = 0;
  OffsetTable offsets_;
};

}  // namespace

std::expected<Noun, CueError> NockJammer::cue(NounSlab& slab, std::span<const uint8_t> bytes) {
  if (bytes.size() > MAX_INPUT_BYTES) {
    vm::panic("cue: input of " + std::to_string(bytes.size()) + " bytes is beyond 2^58 bytes");
  }
  return Reader(slab, bytes).run();
}

}  // namespace nockhost::noun::slab
