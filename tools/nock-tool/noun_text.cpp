#include "noun_text.h"

#include <gmp.h>

#include <bit>
#include <charconv>
#include <memory>
#include <vector>

namespace nock_tool {
namespace {

using vm::noun::Atom;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_delimiter(char c) { return is_space(c) || c == '[' || c == ']'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

struct Mpz {
  Mpz() { mpz_init(value); }
  ~Mpz() { mpz_clear(value); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  mpz_t value;
};

// Digits grouped by dots: the first group 1..size digits, every later group
// exactly `size`. Gives the digits without dots, or none when malformed.
std::optional<std::string> ungroup(std::string_view text, size_t size, bool (*digit)(char)) {
  std::string digits;
  size_t group = 0;
  bool dotted = false;
  for (const char c : text) {
    if (c == '.') {
      if (group == 0 || (dotted && group != size) || (!dotted && group > size)) return std::nullopt;
      dotted = true;
      group = 0;
      continue;
    }
    if (!digit(c)) return std::nullopt;
    digits += c;
    ++group;
  }
  if (group == 0 || (dotted && group != size)) return std::nullopt;
  return digits;
}

Atom atom_from_digits(vm::mem::NockStack& stack, const std::string& digits, int base) {
  Mpz number;
  mpz_set_str(number.value, digits.c_str(), base);
  const size_t bytes = (mpz_sizeinbase(number.value, 2) + 7) / 8;
  std::vector<uint8_t> buffer(bytes);
  size_t written = 0;
  mpz_export(buffer.data(), &written, -1, 1, -1, 0, number.value);
  return Atom::from_le_bytes(stack, std::span<const uint8_t>(buffer.data(), written));
}

std::optional<Noun> parse_atom(vm::mem::NockStack& stack, std::string_view token) {
  if (token == "~") return D(0);
  if (token.starts_with('%')) {
    const std::string_view term = token.substr(1);
    if (term.empty() || !(term[0] >= 'a' && term[0] <= 'z')) return std::nullopt;
    for (const char c : term) {
      if (!((c >= 'a' && c <= 'z') || is_digit(c) || c == '-')) return std::nullopt;
    }
    return Atom::from_le_bytes(stack, std::span(reinterpret_cast<const uint8_t*>(term.data()), term.size()));
  }
  if (token.starts_with("0x")) {
    const auto digits = ungroup(token.substr(2), 4, is_hex_digit);
    if (!digits) return std::nullopt;
    return atom_from_digits(stack, *digits, 16);
  }
  const auto digits = ungroup(token, 3, is_digit);
  if (!digits) return std::nullopt;
  if (digits->size() <= 18) {
    uint64_t value = 0;
    std::from_chars(digits->data(), digits->data() + digits->size(), value);
    return D(value);
  }
  return atom_from_digits(stack, *digits, 10);
}

std::string at(size_t offset) { return " at offset " + std::to_string(offset); }

}  // namespace

std::expected<Noun, std::string> parse_noun(vm::mem::NockStack& stack, std::string_view text) {
  // Finished nouns in order; `opens` marks where each unclosed cell's items begin.
  std::vector<Noun> items;
  std::vector<size_t> opens;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (is_space(c)) {
      ++i;
      continue;
    }
    if (c == '[') {
      opens.push_back(items.size());
      ++i;
      continue;
    }
    if (c == ']') {
      if (opens.empty()) return std::unexpected("unmatched ']'" + at(i));
      const size_t start = opens.back();
      opens.pop_back();
      if (items.size() - start < 2) return std::unexpected("a cell needs at least two nouns" + at(i));
      const Noun cell = Cell::new_tuple(stack, std::span<const Noun>(items).subspan(start));
      items.resize(start);
      items.push_back(cell);
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && !is_delimiter(text[end])) ++end;
    const std::string_view token = text.substr(i, end - i);
    const auto atom = parse_atom(stack, token);
    if (!atom) return std::unexpected("malformed atom '" + std::string(token) + "'" + at(i));
    items.push_back(*atom);
    i = end;
  }
  if (!opens.empty()) return std::unexpected("unclosed '['" + at(text.size()));
  if (items.empty()) return std::unexpected(std::string("no noun given"));
  if (items.size() > 1) return std::unexpected(std::string("more than one noun; write a cell as [a b]"));
  return items.front();
}

namespace {

// Decimal digits of an atom of `bits` > 0 bits, at least: log10(2) > 0.3.
uint64_t decimal_digits_at_least(uint64_t bits) { return (bits - 1) * 3 / 10 + 1; }

bool print_atom(std::string& out, Atom atom, uint64_t limit) {
  if (atom.is_direct()) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, atom.as_noun().raw()).ptr;
    out.append(buffer, end);
    return out.size() <= limit;
  }
  const auto words = atom.as_indirect()->as_slice();
  // A bound from the bit length, taken before any conversion: a huge atom is
  // refused without the cost of its decimal form.
  const uint64_t bits = (words.size() - 1) * 64 + static_cast<uint64_t>(std::bit_width(words.back()));
  if (out.size() + decimal_digits_at_least(bits) > limit) return false;
  Mpz number;
  mpz_import(number.value, words.size(), -1, 8, 0, 0, words.data());
  const size_t start = out.size();
  out.resize(start + mpz_sizeinbase(number.value, 10) + 2);
  mpz_get_str(out.data() + start, 10, number.value);
  out.resize(start + std::char_traits<char>::length(out.data() + start));
  return out.size() <= limit;
}

}  // namespace

bool print_noun(std::string& out, Noun noun, uint64_t limit) {
  // A noun in head position opens a bracket for a cell; one in tail position
  // continues its parent's bracket, so right-nested tails print flat.
  enum class Step : uint8_t { Head, Tail, Space, Close };
  struct Work {
    Step step;
    Noun noun;
  };
  std::vector<Work> work{{Step::Head, noun}};
  while (!work.empty()) {
    if (out.size() > limit) return false;
    const Work item = work.back();
    work.pop_back();
    switch (item.step) {
      case Step::Space: out += ' '; continue;
      case Step::Close: out += ']'; continue;
      case Step::Head:
      case Step::Tail: break;
    }
    if (item.noun.is_atom()) {
      if (!print_atom(out, item.noun.as_atom_unchecked(), limit)) return false;
      continue;
    }
    const Cell cell = item.noun.as_cell_unchecked();
    if (item.step == Step::Head) {
      out += '[';
      work.push_back({Step::Close, D(0)});
    }
    work.push_back({Step::Tail, cell.tail()});
    work.push_back({Step::Space, D(0)});
    work.push_back({Step::Head, cell.head()});
  }
  return out.size() <= limit;
}

}  // namespace nock_tool
