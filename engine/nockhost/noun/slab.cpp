/*
 * Implements NounSlab's bump allocation over buffers that grow fourfold, the two copying walks
 * between a stack and a slab, and mug and equality over slab nouns. Allocation serves from the
 * last buffer and opens a new one when that buffer is short. copy_into and copy_to_stack keep
 * sharing by writing forwarding words into the source's second word; the first walk undoes them,
 * while the second leaves them and then frees the slab. slab_mug caches mugs bottom-up from a work
 * list, and slab_noun_equality records proven pairs in a WordMap so that a shared subtree is
 * compared once.
 */
#include "nockhost/noun/slab.h"

#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "nockhost/noun/word_map.h"
#include "vm/log.h"
#include "vm/mug.h"
#include "vm/panic.h"
#include "vm/word_log.h"
#include "vm/words.h"

namespace nockhost::noun::slab {
namespace {

using vm::noun::Allocated;
using vm::noun::Cell;
using vm::noun::CellMemory;
using vm::noun::IndirectAtom;
using word_map::WordMap;

constexpr std::string_view TARGET = "nockhost::noun::slab";

// Index 0 gives 2^9 = 512 words, index 1 gives 2^11 = 2,048, and index 25 gives 2^59.
uint64_t words_at_index(uint64_t index) { return uint64_t{1} << (2 * index + 9); }

// A walk step: copy `source` and write the copy to *destination.
struct CopyItem {
  Noun source;
  Noun* destination;
};

// Rebuilds a noun of the same kind as `noun` (cell or indirect atom) from a raw copy address, so
// that a copy keeps its source's type.
Noun tagged_like(Noun noun, const uint64_t* copy) {
  return noun.is_cell() ? Noun(Cell::from_raw_pointer(reinterpret_cast<const CellMemory*>(copy)))
                        : Noun(IndirectAtom::from_raw_pointer(copy));
}

// Words of an allocated noun: its header and body.
uint64_t allocation_words(Allocated allocated) {
  // A cell takes 3 words; an indirect atom takes its data words plus 2, so a 4-word atom takes 6.
  return allocated.is_cell() ? 3 : allocated.as_indirect_unchecked().size() + 2;
}

}  // namespace

std::string_view cue_error_text(CueError error) {
  switch (error) {
    case CueError::BadBackref: return "cue: Bad backref";
    case CueError::BackrefTooBig: return "cue: backref too big";
    case CueError::TruncatedBuffer: return "cue: truncated buffer";
    case CueError::OutOfRoom: return "cue: out of room";
  }
  // Reached only for a value outside the four enumerators.
  return "cue: unknown error";
}

uint64_t min_idx_for_size(uint64_t words) {
  // Finds the smallest k with 2^(2k+9) >= words, where log2 is the ceiling of log2(words). For 513
  // words log2 is 10, which gives index 1 (2,048 words). For 2,049 words log2 is 12, which gives
  // index 2 (8,192 words). Any size up to 512 gives index 0.
  const auto log2 = static_cast<uint64_t>(std::bit_width(words - 1));
  return log2 < 10 ? 0 : (log2 - 9 + 1) / 2;
}

NounSlab::NounSlab() {
  // Static, so the span metadata is built once, on the first construction.
  static const vm::log::SpanMetadata span{"new", std::string(TARGET), vm::log::Level::Info};
  const vm::log::ScopedSpan scope(span);
}

NounSlab NounSlab::of(Noun noun) {
  NounSlab slab;
  slab.copy_into(noun);
  return slab;
}

NounSlab::~NounSlab() { release(); }

NounSlab::NounSlab(NounSlab&& other) noexcept
    : entries_(std::move(other.entries_)),
      root_(std::exchange(other.root_, Noun())),
      cursor_(std::exchange(other.cursor_, nullptr)),
      end_(std::exchange(other.end_, nullptr)),
      words_(std::exchange(other.words_, 0)) {
  // A moved-from vector is only valid but unspecified; clearing it makes sure the source's
  // destructor frees none of the buffers just taken over.
  other.entries_.clear();
}

NounSlab& NounSlab::operator=(NounSlab&& other) noexcept {
  // A self-move must not release the buffers it would then keep.
  if (this == &other) return *this;
  // Frees this slab's own buffers before it takes over the other's.
  release();
  entries_ = std::move(other.entries_);
  other.entries_.clear();
  root_ = std::exchange(other.root_, Noun());
  cursor_ = std::exchange(other.cursor_, nullptr);
  end_ = std::exchange(other.end_, nullptr);
  words_ = std::exchange(other.words_, 0);
  return *this;
}

void NounSlab::release() {
  // Entry sizes are in bytes, so size / 8 is the word count; a placeholder's size of 1 gives 0.
  for (const Entry& entry : entries_) vm::words::release(entry.buffer, entry.size / 8);
  entries_.clear();
  root_ = Noun();
  cursor_ = nullptr;
  end_ = nullptr;
  words_ = 0;
}

uint64_t* NounSlab::alloc_cell() {
  // words_ counts every request, whether the current buffer serves it or a new one opens.
  words_ += 3;
  // Bumps within the current buffer. Once a new buffer opens, cursor_ moves there and the rest of
  // the old buffer is never used.
  if (cursor_ != nullptr && end_ - cursor_ >= 3) return std::exchange(cursor_, cursor_ + 3);
  // A cell that does not fit opens the next index: with 2 entries it opens index 2, which holds
  // 8,192 words.
  return allocate(3, entries_.size());
}

uint64_t* NounSlab::alloc_indirect(uint64_t words) {
  vm::bitslice::check_word_count(words);
  const uint64_t request = words + 2;
  words_ += request;
  if (cursor_ != nullptr && static_cast<uint64_t>(end_ - cursor_) >= request) {
    return std::exchange(cursor_, cursor_ + request);
  }
  // A large atom may skip indices. With one entry and a request of 3,000 words, min_idx_for_size
  // gives 2, so index 1 becomes a placeholder and buffer 2 (8,192 words) opens.
  return allocate(request, std::max<uint64_t>(min_idx_for_size(request), entries_.size()));
}

// Opens buffer `index` (placeholders standing in for any index skipped) and
// serves `words` from its start.
uint64_t* NounSlab::allocate(uint64_t words, uint64_t index) {
  // Index 26 would be 2^61 words, whose byte size of 2^64 no longer fits in 64 bits.
  if (index > MAX_SLAB_INDEX) [[unlikely]] {
    vm::panic("NounSlab: slab index " + std::to_string(index) + " exceeds the layout limit");
  }
  while (entries_.size() < index) entries_.push_back({nullptr, 1, 1});
  const uint64_t size = words_at_index(index);
  uint64_t* buffer = vm::words::allocate(size);
  entries_.push_back({buffer, 8, size * 8});
  // The first `words` words of the new buffer go to the caller, and the bump continues after them.
  cursor_ = buffer + words;
  end_ = buffer + size;
  return buffer;
}

bool NounSlab::contains(const void* memory) const {
  const auto* word = static_cast<const uint64_t*>(memory);
  for (const Entry& entry : entries_) {
    // A linear scan; the entry count stays small because each buffer is four times the one before.
    if (!entry.is_placeholder() && word >= entry.buffer && word < entry.buffer + entry.size / 8) {
      return true;
    }
  }
  return false;
}

void NounSlab::set_root(Noun root) {
  // Direct atoms carry no pointer and pass. Only the root's own address is checked, not what it
  // reaches.
  if (root.is_allocated() && !contains(root.as_allocated_unchecked().to_raw_pointer())) {
    vm::panic("Set root of NounSlab to noun from outside slab");
  }
  root_ = root;
}

namespace {

// The words copy_into overwrites with forwarding words while it walks, put
// back when it ends, however it ends: the source is only lent to the walk.
class Forwardings {
 public:
  Forwardings() = default;
  Forwardings(const Forwardings&) = delete;
  Forwardings& operator=(const Forwardings&) = delete;
  ~Forwardings() { log_.restore(); }

  // Points the noun at `from` to its copy at `to`.
  void forward(uint64_t* from, const uint64_t* to) {
    // The original word is logged before it is overwritten, so that the destructor can put it
    // back.
    log_.save(from + 1);
    from[1] = vm::noun::forwarding_word(to);
  }

 private:
  vm::word_log::WordLog log_;
};

// The copy named by the forwarding word in the noun's second word (an atom's
// size, a cell's head), tagged as `noun`; none for a noun not copied yet.
std::optional<Noun> forwarded_copy(Noun noun, const uint64_t* memory) {
  const Noun second = Noun::from_raw(memory[1]);
  if (!second.is_forwarding()) return std::nullopt;
  // Shifting the forwarding word's raw bits left by 3 recovers the copy's address.
  return tagged_like(noun, reinterpret_cast<uint64_t*>(second.raw() << 3));
}

}  // namespace

// Sharing is kept by forwarding words written into the source, as on the
// way back to a stack, but undone at the end. A cell's head is copied next,
// without a trip through the work list; its tail waits there.
Noun NounSlab::copy_into(Noun noun) {
  // Declared first, so that its destructor restores the source's words on every return path.
  Forwardings forwardings;
  std::vector<CopyItem> work;
  // The first destination is root_, so the copy becomes the root without a set_root check.
  CopyItem item{noun, &root_};
  for (;;) {
    const Noun source = item.source;
    if (source.is_direct()) {
      *item.destination = source;
    } else if (uint64_t* from = source.as_allocated_unchecked().to_raw_pointer();
               const auto done = forwarded_copy(source, from)) {
      *item.destination = *done;
    } else {
      const uint64_t words = allocation_words(source.as_allocated_unchecked());
      // alloc_indirect takes only data words, so the 2 extra words are subtracted back out.
      uint64_t* to = source.is_cell() ? alloc_cell() : alloc_indirect(words - 2);
      // The whole allocation is copied, cached mug included; the copy's head and tail still point
      // into the source until their work items overwrite them.
      std::memcpy(to, from, words * 8);
      // Forwarding comes after the memcpy, so the copy keeps the real second word and only the
      // source is marked.
      forwardings.forward(from, to);
      const Noun copy = tagged_like(source, to);
      *item.destination = copy;
      if (copy.is_cell()) {
        const Cell cell = copy.as_cell_unchecked();
        vm::words::append(work, {cell.tail(), cell.tail_pointer()});
        item = {cell.head(), cell.head_pointer()};
        continue;
      }
    }
    if (work.empty()) return root_;
    item = work.back();
    work.pop_back();
  }
}

Noun NounSlab::copy_to_stack(vm::mem::NockStack& stack) && {
  static const vm::log::SpanMetadata span{"copy_to_stack", std::string(TARGET),
                                          vm::log::Level::Trace};
  const vm::log::ScopedSpan scope(span);
  Noun result;
  // Seeding the work list with &result makes the copied root land in the local that is returned.
  std::vector<CopyItem> work{{root_, &result}};
  while (!work.empty()) {
    const CopyItem item = work.back();
    work.pop_back();
    if (item.source.is_direct()) {
      *item.destination = item.source;
      continue;
    }
    uint64_t* from = item.source.as_allocated_unchecked().to_raw_pointer();
    if (const auto done = forwarded_copy(item.source, from)) {
      *item.destination = *done;
      continue;
    }
    const uint64_t words = allocation_words(item.source.as_allocated_unchecked());
    // The copies are allocated in the stack's current frame.
    uint64_t* to = item.source.is_cell() ? stack.alloc_cell() : stack.alloc_indirect(words - 2);
    std::memcpy(to, from, words * 8);
    const Noun copy = tagged_like(item.source, to);
    if (item.source.is_cell()) {
      const Cell cell = copy.as_cell_unchecked();
      work.push_back({cell.tail(), cell.tail_pointer()});
      // Pushed after the tail, so the head is copied first.
      work.push_back({cell.head(), cell.head_pointer()});
    }
    // The mark goes in only after the memcpy, so the stack copy keeps the real second word.
    from[1] = vm::noun::forwarding_word(to);
    *item.destination = copy;
  }
  // The result now lives only on the stack, and the slab's buffers are freed.
  release();
  return result;
}

std::vector<uint8_t> NounSlab::jam() { return NockJammer::jam(root_); }

std::expected<Noun, CueError> NounSlab::cue_into(std::span<const uint8_t> bytes, uint64_t room) {
  const auto noun = NockJammer::cue(*this, bytes, room);
  // set_root also checks that the cued noun lies inside this slab's buffers.
  if (noun) set_root(*noun);
  return noun;
}

namespace {

// The answer when it shows without a walk: the same word, a direct atom, or
// differing cached mugs.
std::optional<bool> equality_at_a_glance(Noun x, Noun y) {
  if (x.is_same(y)) return true;
  if (x.is_direct() || y.is_direct()) return false;
  const auto x_mug = x.as_allocated_unchecked().cached_mug();
  const auto y_mug = y.as_allocated_unchecked().cached_mug();
  // Differing mugs prove the nouns unequal; equal or missing mugs decide nothing.
  if (x_mug && y_mug && *x_mug != *y_mug) return false;
  return std::nullopt;
}

}  // namespace

uint32_t slab_mug(Noun noun) {
  std::vector<Noun> work{noun};
  while (!work.empty()) {
    const Noun top = work.back();
    work.pop_back();
    if (top.is_direct()) continue;
    const Allocated allocated = top.as_allocated_unchecked();
    // An already cached mug also stops the walk from descending into a shared subtree a second
    // time.
    if (allocated.cached_mug()) continue;
    if (allocated.is_indirect()) {
      allocated.set_cached_mug(vm::mug::calc_atom_mug_u32(top.as_atom_unchecked()));
      continue;
    }
    const Cell cell = top.as_cell_unchecked();
    const auto head = vm::mug::get_mug(cell.head());
    const auto tail = vm::mug::get_mug(cell.tail());
    if (head && tail) {
      allocated.set_cached_mug(vm::mug::calc_cell_mug_u32(*head, *tail));
      continue;
    }
    // A cell whose children lack mugs goes back under them, with the head on top, so it is visited
    // again once both are cached.
    work.push_back(top);
    work.push_back(cell.tail());
    work.push_back(cell.head());
  }
  const auto mug = vm::mug::get_mug(noun);
  // On every path the loop caches the mug of each allocated noun it pops, the starting noun
  // included.
  if (!mug) vm::panic("Noun should have a mug once mugged.");
  return *mug;
}

bool slab_noun_equality(Noun a, Noun b) {
  if (const auto known = equality_at_a_glance(a, b)) return *known;
  struct Item {
    bool proven;
    Noun x;
    Noun y;
  };
  // Pairs proven equal: the second noun's word to the first's.
  WordMap proven;
  // The map stores one direction per pair (keyed by the second noun), so both lookups are needed
  // to match either order.
  const auto is_proven = [&](Noun x, Noun y) {
    const uint64_t* by_y = proven.find(y.raw());
    const uint64_t* by_x = proven.find(x.raw());
    return (by_y != nullptr && *by_y == x.raw()) || (by_x != nullptr && *by_x == y.raw());
  };
  std::vector<Item> work{{false, a, b}};
  while (!work.empty()) {
    Item& item = work.back();
    const Noun x = item.x;
    const Noun y = item.y;
    // A cell pair is marked when its children are pushed. Reaching it again means both children
    // matched, so it is recorded and popped.
    if (item.proven) {
      proven.insert(y.raw(), x.raw());
      work.pop_back();
      continue;
    }
    const auto known = equality_at_a_glance(x, y);
    // An undecided answer compares unequal to both true and false, so it falls through to the
    // walk.
    if (known == false) return false;
    if (known == true || is_proven(x, y)) {
      work.pop_back();
      continue;
    }
    // Indirect atoms must match word for word; for example, sizes 2 and 3 fail before any memcmp.
    if (x.is_indirect()) {
      if (!y.is_indirect()) return false;
      const auto xs = x.as_indirect_unchecked().as_slice();
      const auto ys = y.as_indirect_unchecked().as_slice();
      if (xs.size() != ys.size() || std::memcmp(xs.data(), ys.data(), xs.size() * 8) != 0) {
        return false;
      }
      proven.insert(y.raw(), x.raw());
      work.pop_back();
      continue;
    }
    if (!y.is_cell()) return false;
    // Set before the push_backs below, which may reallocate `work` and leave `item` dangling.
    item.proven = true;
    const Cell xc = x.as_cell_unchecked();
    const Cell yc = y.as_cell_unchecked();
    work.push_back({false, xc.tail(), yc.tail()});
    // The head is on top, so heads are compared first and the first mismatch returns at once.
    work.push_back({false, xc.head(), yc.head()});
  }
  // Every pushed pair matched.
  return true;
}

}  // namespace nockhost::noun::slab
