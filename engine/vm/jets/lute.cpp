#include "vm/jets/lute.h"

#include <array>
#include <optional>

#include "vm/jets/util.h"

namespace vm::jets::lute {
namespace {

using interpreter::Context;
using noun::Cell;
using noun::D;
using noun::Noun;

// Arm words: the arm's name as a cord.
constexpr uint64_t WORD_CROP = 0x706f7263;
constexpr uint64_t WORD_FISH = 0x68736966;
constexpr uint64_t WORD_FUSE = 0x65737566;
constexpr uint64_t WORD_MINT = 0x746e696d;
constexpr uint64_t WORD_MULL = 0x6c6c756d;
constexpr uint64_t WORD_DEXT = 0x74786564;
constexpr uint64_t WORD_REST = 0x74736572;
// A key's tag is the arm word plus this, plus 256 unless the check flag is yes.
constexpr uint64_t TAG_OFFSET = 141;
constexpr uint64_t TAG_UNCHECKED = 256;
// mint keys on the flag itself; a checker without one gives "MORMAGIC".
constexpr uint64_t MINT_NO_FLAG = 0x434947414d524f4d;

// What the keys take from the checker core.
struct Checker {
  Noun battery;
  Noun subject_type;
  std::optional<Noun> flag;
};

std::expected<Checker, JetErr> read_checker(Noun subject, uint64_t axis) {
  const auto checker = jets::util::slot(subject, axis);
  if (!checker) return std::unexpected(checker.error());
  const auto battery = jets::util::slot(*checker, 2);
  const auto subject_type = jets::util::slot(*checker, 6);
  if (!battery || !subject_type) return std::unexpected(BAIL_EXIT);
  const auto flag = jets::util::slot(*checker, 59);
  return Checker{*battery, *subject_type, flag ? std::optional<Noun>(*flag) : std::nullopt};
}

noun::DirectAtom tag(uint64_t word, const Checker& checker) {
  const bool checked = checker.flag && checker.flag->raw() == 0;
  return D(word + TAG_OFFSET + (checked ? 0 : TAG_UNCHECKED));
}

// The cached product of `key`, or the arm run on its own subject, stored when
// `keep` approves of it.
template <class Keep>
JetResult memoised(Context& context, Noun subject, Noun key, Keep keep) {
  if (const auto hit = context.cache.lookup(context.stack, &key)) return *hit;
  const auto formula = jets::util::slot(subject, 2);
  if (!formula) return formula;
  const auto product = interpreter::interpret(context, subject, *formula);
  if (!product) return std::unexpected(JetErr::fail(product.error()));
  if (keep(*product)) context.cache = context.cache.insert(context.stack, &key, *product);
  return *product;
}

JetResult memoised(Context& context, Noun subject, Noun key) {
  return memoised(context, subject, key, [](Noun) { return true; });
}

// An arm whose checker is at subject axis 7, keyed on the nouns at `axes`:
// the key is what `key_of` puts in front of [subject-type items... battery].
template <size_t N, class KeyOf>
JetResult memo_on_axes(Context& context, Noun subject, const uint64_t (&axes)[N], KeyOf key_of) {
  std::array<Noun, N + 2> rest;
  for (size_t i = 0; i < N; ++i) {
    const auto item = jets::util::slot(subject, axes[i]);
    if (!item) return item;
    rest[i + 1] = *item;
  }
  const auto checker = read_checker(subject, 7);
  if (!checker) return std::unexpected(checker.error());
  rest.front() = checker->subject_type;
  rest.back() = checker->battery;
  const Noun key = key_of(*checker, Cell::new_tuple(context.stack, rest));
  return memoised(context, subject, key);
}

// The key [tag subject-type items... battery].
template <size_t N>
JetResult memo_tagged(Context& context, Noun subject, uint64_t word, const uint64_t (&axes)[N]) {
  return memo_on_axes(context, subject, axes, [&](const Checker& checker, Noun rest) -> Noun {
    return Cell::new_(context.stack, tag(word, checker), rest);
  });
}

// crop, fish, fuse and rest: the key [tag subject-type sample battery].
JetResult memo_on_sample(Context& context, Noun subject, uint64_t word) {
  return memo_tagged(context, subject, word, {6});
}

}  // namespace

JetResult jet_ut_crop(Context& context, Noun subject) {
  return memo_on_sample(context, subject, WORD_CROP);
}

JetResult jet_ut_fish(Context& context, Noun subject) {
  const auto sample = jets::util::slot(subject, 6);
  if (!sample) return sample;
  if (!sample->is_atom()) return std::unexpected(BAIL_EXIT);
  return memo_on_sample(context, subject, WORD_FISH);
}

JetResult jet_ut_fuse(Context& context, Noun subject) {
  return memo_on_sample(context, subject, WORD_FUSE);
}

JetResult jet_ut_mint(Context& context, Noun subject) {
  return memo_on_axes(context, subject, {12, 13}, [&](const Checker& checker, Noun rest) -> Noun {
    const Noun flag = checker.flag.value_or(D(MINT_NO_FLAG));
    return Cell::new_tuple(context.stack, {D(WORD_MINT + TAG_OFFSET), flag, rest});
  });
}

JetResult jet_ut_mull(Context& context, Noun subject) {
  return memo_tagged(context, subject, WORD_MULL, {12, 26, 27});
}

JetResult jet_ut_nest_dext(Context& context, Noun subject) {
  // g and h: the two sets of nest's assumptions, not part of the key.
  const auto g = jets::util::slot(subject, 28);
  const auto h = jets::util::slot(subject, 58);
  const auto reference = jets::util::slot(subject, 125);
  if (!g || !h || !reference) return std::unexpected(BAIL_EXIT);
  const auto checker = read_checker(subject, 63);
  if (!checker) return std::unexpected(checker.error());
  const Noun key = Cell::new_tuple(
      context.stack, {tag(WORD_DEXT, *checker), checker->subject_type, *reference,
                      checker->battery});
  // Any other verdict may hold only under these sets, so it is not kept.
  return memoised(context, subject, key, [&](Noun product) {
    return (product.raw() == 0 && h->raw() == 0) || (product.raw() == 1 && g->raw() == 0);
  });
}

JetResult jet_ut_rest(Context& context, Noun subject) {
  return memo_on_sample(context, subject, WORD_REST);
}

}  // namespace vm::jets::lute
