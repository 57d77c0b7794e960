/*
 * Holds the out-of-line parts of the noun views: error names, big-endian byte export, trimming an
 * indirect atom to normal form, u64 extraction, Nock's slot walk and debug rendering. Rendering
 * keeps an explicit vector of work items that interleaves punctuation with nouns, so deep nouns
 * never grow the C++ stack. Atoms that read as short printable text print as %terms, other direct
 * atoms print in decimal, and indirect atoms print as underscore-separated hex words.
 */
#include "vm/noun.h"

#include <array>
#include <charconv>
#include <sstream>

namespace vm::noun {

std::string_view error_text(Error error) {
  switch (error) {
    case Error::NotAllocated: return "not an allocated noun";
    case Error::NotAtom: return "not an atom";
    case Error::NotCell: return "not a cell";
    case Error::NotDirectAtom: return "not a direct atom";
    case Error::NotIndirectAtom: return "not an indirect atom";
    case Error::NotRepresentable: return "unrepresentable value";
  }
  // Reached only for a value outside the named enumerators, since every case returns.
  return "unknown noun error";
}

std::string_view error_name(Error error) {
  switch (error) {
    case Error::NotAllocated: return "NotAllocated";
    case Error::NotAtom: return "NotAtom";
    case Error::NotCell: return "NotCell";
    case Error::NotDirectAtom: return "NotDirectAtom";
    case Error::NotIndirectAtom: return "NotIndirectAtom";
    case Error::NotRepresentable: return "NotRepresentable";
  }
  return "Unknown";
}

std::ostream& operator<<(std::ostream& out, Error error) { return out << error_text(error); }

void fail_unaligned(const void* memory, std::source_location where) {
  // The address is printed in decimal, followed by the alignment it needed.
  panic("Memory is not aligned, " + std::to_string(reinterpret_cast<uintptr_t>(memory)) + " 8",
        where);
}

namespace {

void append_be(std::vector<uint8_t>& out, uint64_t word) {
  // Writes eight bytes per word, most significant first, whatever the value: the word 1 gives
  // seven zero bytes and then 1.
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(word >> shift));
}

}  // namespace

std::vector<uint8_t> DirectAtom::to_be_bytes() const {
  std::vector<uint8_t> out;
  append_be(out, value_);
  return out;
}

std::vector<uint8_t> IndirectAtom::to_be_bytes() const {
  std::vector<uint8_t> out;
  out.reserve(size() * 8);
  const auto words = as_slice();
  // Walks the words from the highest index down, so the whole result is most significant first.
  for (size_t i = words.size(); i-- > 0;) append_be(out, words[i]);
  return out;
}

// memory[1] is the size n, so the top data word sits at memory[1 + n]. The loop stops at size 1:
// data [5, 0, 0] ends with size 1, never 0.
void IndirectAtom::trim() const {
  uint64_t* memory = to_raw_pointer();
  while (memory[1] > 1 && memory[1 + memory[1]] == 0) --memory[1];
}

Atom IndirectAtom::normalize_as_atom() const {
  trim();
  // Only a single remaining word can fit a direct atom. The allocation itself is not released
  // here.
  if (size() == 1 && data()[0] <= DIRECT_MAX) return DirectAtom::new_unchecked(data()[0]);
  return *this;
}

std::vector<uint8_t> Atom::to_be_bytes() const {
  return is_direct() ? as_noun().as_direct_unchecked().to_be_bytes()
                     : IndirectAtom(raw_).to_be_bytes();
}

Result<std::pair<uint64_t, uint64_t>> Atom::as_u64_pair() const {
  if (is_direct()) return std::pair<uint64_t, uint64_t>{raw_, 0};
  const auto words = IndirectAtom(raw_).as_slice();
  // Indirect atoms are normalised, so three or more words mean a value of at least 2^128.
  if (words.size() > 2) return std::unexpected(Error::NotRepresentable);
  return std::pair<uint64_t, uint64_t>{words[0], words.size() == 2 ? words[1] : 0};
}

Result<uint64_t> Atom::as_u64() const {
  if (is_direct()) return raw_;
  const auto words = IndirectAtom(raw_).as_slice();
  if (words.size() > 1) return std::unexpected(Error::NotRepresentable);
  return words[0];
}

Result<Noun> Noun::raw_slot(BitSlice axis) const {
  // Finds the index of the axis's leading 1; having none means axis 0, which names no subtree.
  const auto top = axis.highest_one();
  if (!top) return std::unexpected(is_cell() ? Error::NotRepresentable : Error::NotCell);
  Noun at = *this;
  // Takes the bits below the leading one, highest first. Axis 6 (binary 110) steps to the tail and
  // then the head, so it names the head of the tail; axis 1 takes no step and returns the noun
  // itself.
  for (uint64_t bit = *top; bit-- > 0;) {
    if (!at.is_cell()) return std::unexpected(Error::NotCell);
    const Cell cell = at.as_cell_unchecked();
    at = axis[bit] ? cell.tail() : cell.head();
  }
  return at;
}

Result<Noun> Noun::raw_slot(Atom axis) const { return raw_slot(axis.as_bitslice()); }

Result<Noun> Cell::raw_slot(Atom axis) const { return as_noun().raw_slot(axis.as_bitslice()); }

namespace {

// A direct atom whose bytes, least significant first, are two or more printable
// characters followed only by zeros prints as a %term.
bool render_as_term(std::ostream& out, uint64_t value) {
  std::array<char, 8> text{};
  size_t length = 0;
  while (length < 8) {
    const auto byte = static_cast<uint8_t>(value >> (8 * length));
    // Stops at the first byte outside visible ASCII, which includes the zero padding after the
    // text.
    if (byte < 0x21 || byte > 0x7e) break;
    text[length++] = static_cast<char>(byte);
  }
  // Rejects one-letter text, and text followed by more non-zero bytes: 0x6261 prints as %ab, while
  // 0x61 and 0x016261 fall through to numbers.
  if (length < 2 || (length < 8 && (value >> (8 * length)) != 0)) return false;
  out << '%' << std::string_view(text.data(), length);
  return true;
}

// Digits written without the stream's own number formatting, which a caller
// may have switched to hex or padded.
void render_number(std::ostream& out, uint64_t value, int base) {
  std::array<char, 20> digits;
  // Twenty characters hold the longest case, 2^64 - 1 in decimal; hex needs at most 16.
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value, base).ptr;
  out << std::string_view(digits.data(), static_cast<size_t>(end - digits.data()));
}

void render_indirect(std::ostream& out, IndirectAtom atom) {
  static constexpr char HEX[] = "0123456789abcdef";
  out << "0x";
  const auto words = atom.as_slice();
  for (size_t i = words.size(); i-- > 0;) {
    std::array<char, 17> digits{};
    digits[0] = '_';
    // Every word prints as '_' and 16 digits with leading zeros kept, so the word boundaries stay
    // visible.
    for (int d = 0; d < 16; ++d) digits[16 - d] = HEX[(words[i] >> (4 * d)) & 15];
    out << std::string_view(digits.data(), digits.size());
  }
}

// Work items of the rendering walk: a noun, or a piece of punctuation.
enum class Piece : uint8_t { Noun, Comma, CloseBracket, CloseParen };
struct RenderItem {
  Piece piece;
  Noun noun;
};

}  // namespace

void render(std::ostream& out, Noun root) {
  std::vector<RenderItem> work{{Piece::Noun, root}};
  while (!work.empty()) {
    const RenderItem item = work.back();
    work.pop_back();
    switch (item.piece) {
      case Piece::Comma: out << ", "; continue;
      case Piece::CloseBracket: out << ']'; continue;
      case Piece::CloseParen: out << ')'; continue;
      case Piece::Noun: break;
    }
    const Noun noun = item.noun;
    if (noun.is_direct()) {
      if (!render_as_term(out, noun.raw())) render_number(out, noun.raw(), 10);
    } else if (noun.is_indirect()) {
      render_indirect(out, noun.as_indirect_unchecked());
    } else if (noun.is_cell()) {
      const Cell cell = noun.as_cell_unchecked();
      out << '[';
      // The items are pushed in reverse, so they pop as head, comma, tail and then the closing
      // bracket.
      work.push_back({Piece::CloseBracket, {}});
      work.push_back({Piece::Noun, cell.tail()});
      work.push_back({Piece::Comma, {}});
      work.push_back({Piece::Noun, cell.head()});
    } else {
      // The noun is neither an atom nor a cell. Its address is read and its second word is checked
      // for a forwarding word like the one left over a copied noun.
      const uint64_t second = reinterpret_cast<const uint64_t*>(noun.raw() << 3)[1];
      if ((second & TAG_MASK_3) == FORWARDING_TAG) {
        out << "Noun::Forwarding(";
        work.push_back({Piece::CloseParen, {}});
        // Clearing bit 61 turns tag 111 into the cell tag 110 over the same address, and that noun
        // is rendered inside the parentheses.
        work.push_back({Piece::Noun, Noun::from_raw(second & ~(uint64_t{1} << 61))});
      } else {
        out << "Noun::Unknown(";
        render_number(out, noun.raw(), 16);
        out << ')';
      }
    }
  }
}

std::string debug_string(Noun noun) {
  std::ostringstream out;
  render(out, noun);
  return std::move(out).str();
}

std::ostream& operator<<(std::ostream& out, Noun noun) {
  render(out, noun);
  return out;
}

}  // namespace vm::noun
