/*
 * Renders atoms in %ud form. decimal_digits yields the plain digits, straight from a direct atom's
 * word or through GMP for an indirect atom, and append inserts the dots.
 */
#include "vm/ud.h"

#include <gmp.h>

#include <charconv>
#include <cstring>

namespace vm::ud {
namespace {

std::string decimal_digits(noun::Atom atom) {
  if (atom.is_direct()) {
    char buffer[20];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, atom.as_noun().raw()).ptr;
    return std::string(buffer, end);
  }
  const auto words = atom.as_indirect()->as_slice();
  mpz_t value;
  mpz_init(value);
  // Words are imported least significant first, eight bytes each, in native byte order.
  mpz_import(value, words.size(), -1, sizeof(uint64_t), 0, 0, words.data());
  // sizeinbase may overstate by one; the terminating zero needs another byte.
  std::string digits(mpz_sizeinbase(value, 10) + 1, '\0');
  mpz_get_str(digits.data(), 10, value);
  mpz_clear(value);
  digits.resize(std::strlen(digits.c_str()));
  return digits;
}

}  // namespace

void append(std::string& out, noun::Atom atom) {
  const std::string digits = decimal_digits(atom);
  const size_t count = digits.size();
  out.reserve(out.size() + count + count / 3);
  for (size_t i = 0; i < count; ++i) {
    // A dot goes before digit i when the digits from i to the end number a multiple of three: with
    // 7 digits, before i = 1 and i = 4.
    if (i > 0 && (count - i) % 3 == 0) out += '.';
    out += digits[i];
  }
}

std::string render(noun::Atom atom) {
  std::string text;
  append(text, atom);
  return text;
}

}  // namespace vm::ud
