/*
 * Turns a comma-separated list of cold paths into one NounSlab per entry. Each slash-separated
 * segment becomes a text atom, or a [name version] cell when it holds exactly one dot, and
 * segments are consed onto a path that starts at 0. The last segment therefore ends up outermost.
 * The first bad version stops the whole parse with its message.
 */
#include "nockhost/kernel/boot/test_jets.h"

#include <charconv>
#include <ranges>
#include <span>

namespace nockhost::kernel::boot {
namespace {

using noun::slab::NounSlab;
using vm::noun::Atom;
using vm::noun::Cell;
using vm::noun::Noun;

// The pieces of `text` between separators, empty ones included.
auto split(std::string_view text, char separator) {
  // Keeps empty pieces: "a,,b" gives "a", "" and "b". Callers skip the empty ones.
  return std::views::split(text, separator) |
         std::views::transform([](auto piece) { return std::string_view(piece.begin(), piece.end()); });
}

// The reason a version is refused, in the number parser's words.
std::expected<uint64_t, std::string> parse_version(std::string_view text) {
  // "" fails as Empty. "+" alone and "-5" fail as InvalidDigit. "18446744073709551616" passes the
  // digit check but overflows from_chars and fails as PosOverflow.
  const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
  if (text.empty()) return std::unexpected("ParseIntError { kind: Empty }");
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::unexpected("ParseIntError { kind: InvalidDigit }");
  }
  uint64_t value = 0;
  if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc()) {
    return std::unexpected("ParseIntError { kind: PosOverflow }");
  }
  return value;
}

Noun cord(NounSlab& slab, std::string_view text) {
  // Little-endian bytes, so the first character is the atom's lowest byte.
  return Atom::from_le_bytes(slab, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::expected<Noun, std::string> segment_noun(NounSlab& slab, std::string_view segment) {
  const auto dot = segment.find('.');
  // No dot, or two or more dots as in "a.b.c", makes the whole segment one name.
  if (dot == std::string_view::npos || segment.find('.', dot + 1) != std::string_view::npos) {
    return cord(slab, segment);
  }
  const std::string_view parts[] = {segment.substr(0, dot), segment.substr(dot + 1)};
  const auto version = parse_version(parts[1]);
  if (!version) return std::unexpected("Could not parse cold path version: " + version.error());
  // "k.138" gives [%k 138]; "k." fails, because the empty version is refused as Empty.
  return Cell::new_(slab, cord(slab, parts[0]), Atom::new_from_u64(slab, *version));
}

}  // namespace

std::expected<std::vector<NounSlab>, std::string> parse_test_jets(std::string_view text) {
  std::vector<NounSlab> paths;
  for (const std::string_view entry : split(text, ',')) {
    if (entry.empty()) continue;
    NounSlab slab;
    Noun path = vm::noun::D(0);
    for (const std::string_view segment : split(entry, '/')) {
      if (segment.empty()) continue;
      const auto element = segment_noun(slab, segment);
      if (!element) return std::unexpected(element.error());
      // For "k.138/one/two", path goes [[%k 138] 0], then [%one ...], then [%two ...].
      path = Cell::new_(slab, *element, path);
    }
    // An entry made only of slashes still yields a slab, with the root 0.
    slab.set_root(path);
    paths.push_back(std::move(slab));
  }
  return paths;
}

}  // namespace nockhost::kernel::boot
