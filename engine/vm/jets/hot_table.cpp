#include "vm/jets/hot_table.h"

#include <string_view>
#include <utility>

#include "vm/jets/bits.h"
#include "vm/jets/form.h"
#include "vm/jets/hash.h"
#include "vm/jets/list.h"
#include "vm/jets/lock/aes.h"
#include "vm/jets/lock/ed.h"
#include "vm/jets/lock/sha.h"
#include "vm/jets/lute.h"
#include "vm/jets/math.h"
#include "vm/jets/nock.h"
#include "vm/jets/parse.h"
#include "vm/jets/serial.h"
#include "vm/jets/sort.h"
#include "vm/jets/tree.h"

namespace vm::jets::hot_table {
namespace {

using hot::HotEntry;
using hot::HotPathElement;
using hot::k138;

template <size_t N>
using Path = std::array<HotPathElement, N>;

template <size_t P, class... Names>
constexpr Path<P + sizeof...(Names)> extend(const Path<P>& prefix, Names... names) {
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return Path<P + sizeof...(Names)>{prefix[I]..., HotPathElement(names)...};
  }(std::make_index_sequence<P>{});
}

// One path per arm: prefix, the arm's name, then the suffix.
template <size_t P, size_t A, class... Suffix>
constexpr auto arms(const Path<P>& prefix, const std::string_view (&names)[A], Suffix... suffix) {
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return std::array<Path<P + 1 + sizeof...(Suffix)>, A>{extend(prefix, names[I], suffix...)...};
  }(std::make_index_sequence<A>{});
}

template <size_t N, size_t A>
constexpr std::array<HotEntry, A> rows(const std::array<Path<N>, A>& paths, const Jet (&jets)[A]) {
  std::array<HotEntry, A> out{};
  for (size_t i = 0; i < A; ++i) out[i] = {paths[i], 1, jets[i]};
  return out;
}

template <size_t... Sizes>
constexpr std::array<HotEntry, (Sizes + ...)> concat(const std::array<HotEntry, Sizes>&... groups) {
  std::array<HotEntry, (Sizes + ...)> out{};
  size_t at = 0;
  ((std::copy(groups.begin(), groups.end(), out.begin() + at), at += Sizes), ...);
  return out;
}

constexpr Path<1> ROOT = {k138};
constexpr auto ONE = extend(ROOT, "one");
constexpr auto TWO = extend(ONE, "two");
constexpr auto TRI = extend(TWO, "tri");
constexpr auto QUA = extend(TRI, "qua");
constexpr auto UT = extend(QUA, "pen", "ut");
constexpr auto AES = extend(QUA, "pen", "hex", "aes");

constexpr auto MATH = arms(ONE, {"add", "dec", "div", "dvr", "gte", "gth", "lte", "lth", "max",
                                 "min", "mod", "mul", "sub"});
constexpr auto TREE = arms(ONE, {"cap", "mas", "peg"});
constexpr auto LIST =
    arms(TWO, {"flop", "lent", "roll", "snag", "snip", "turn", "weld", "zing", "find", "scag"});
constexpr auto BITS = arms(TWO, {"bex", "can", "cat", "cut", "end", "lsh", "met", "rap", "rep",
                                 "rev", "rip", "rsh", "sew", "xeb", "con", "dis", "mix"});
constexpr auto HASH = arms(TWO, {"mug"});
constexpr auto SORT = arms(TWO, {"dor", "gor", "mor"});
constexpr auto SERIAL = arms(TWO, {"cue", "jam"});
constexpr auto SHA = arms(TRI, {"shas", "shax", "shay", "shal"});
constexpr auto SHA1 = arms(extend(TRI, "sha"), {"sha1"});
constexpr auto TEXT = arms(QUA, {"trip", "last"});
constexpr auto GLUE = arms(QUA, {"bend", "comp", "glue"}, "fun");
constexpr auto RULE = arms(QUA, {"pfix", "plug", "pose", "sfix"});
constexpr auto COMBINATOR = arms(
    QUA, {"cold", "cook", "easy", "here", "just", "mask", "shim", "stag", "stew", "stir"}, "fun");
constexpr auto FORM = arms(QUA, {"scow"});
constexpr auto NOCK = arms(QUA, {"mink", "mole", "mule"});
constexpr auto LUTE = arms(UT, {"crop", "fish", "fuse", "mint", "mull"});
constexpr auto NEST = arms(extend(UT, "nest", "nest-in"), {"nest-dext"});
constexpr auto REST = arms(UT, {"rest"});
constexpr auto ED = arms(extend(QUA, "pen", "hex", "coed", "ed"), {"puck", "shar", "sign", "veri"});
constexpr auto SIVA = arms(extend(AES, "siva"), {"en", "de"});
constexpr auto SIVB = arms(extend(AES, "sivb"), {"en", "de"});
constexpr auto SIVC = arms(extend(AES, "sivc"), {"en", "de"});
constexpr auto LEVY = arms(TWO, {"levy"});
constexpr auto REAP = arms(TWO, {"reap"});

}  // namespace

constinit const std::array<HotEntry, STANDARD_ROW_COUNT> STANDARD_HOT_TABLE = concat(
    rows(MATH, {math::jet_add, math::jet_dec, math::jet_div, math::jet_dvr, math::jet_gte,
                math::jet_gth, math::jet_lte, math::jet_lth, math::jet_max, math::jet_min,
                math::jet_mod, math::jet_mul, math::jet_sub}),
    rows(TREE, {tree::jet_cap, tree::jet_mas, tree::jet_peg}),
    rows(LIST, {list::jet_flop, list::jet_lent, list::jet_roll, list::jet_snag, list::jet_snip,
                list::jet_turn, list::jet_weld, list::jet_zing, list::jet_find, list::jet_scag}),
    rows(BITS, {bits::jet_bex, bits::jet_can, bits::jet_cat, bits::jet_cut, bits::jet_end,
                bits::jet_lsh, bits::jet_met, bits::jet_rap, bits::jet_rep, bits::jet_rev,
                bits::jet_rip, bits::jet_rsh, bits::jet_sew, bits::jet_xeb, bits::jet_con,
                bits::jet_dis, bits::jet_mix}),
    rows(HASH, {hash::jet_mug}),
    rows(SORT, {sort::jet_dor, sort::jet_gor, sort::jet_mor}),
    rows(SERIAL, {serial::jet_cue, serial::jet_jam}),
    rows(SHA, {lock::sha::jet_shas, lock::sha::jet_shax, lock::sha::jet_shay, lock::sha::jet_shal}),
    rows(SHA1, {lock::sha::jet_sha1}),
    rows(TEXT, {parse::jet_trip, parse::jet_last}),
    rows(GLUE, {parse::jet_bend, parse::jet_comp, parse::jet_glue}),
    rows(RULE, {parse::jet_pfix, parse::jet_plug, parse::jet_pose, parse::jet_sfix}),
    rows(COMBINATOR, {parse::jet_cold, parse::jet_cook, parse::jet_easy, parse::jet_here,
                      parse::jet_just, parse::jet_mask, parse::jet_shim, parse::jet_stag,
                      parse::jet_stew, parse::jet_stir}),
    rows(FORM, {form::jet_scow}),
    rows(NOCK, {nock::jet_mink, nock::jet_mole, nock::jet_mule}),
    rows(LUTE, {lute::jet_ut_crop, lute::jet_ut_fish, lute::jet_ut_fuse, lute::jet_ut_mint,
                lute::jet_ut_mull}),
    rows(NEST, {lute::jet_ut_nest_dext}), rows(REST, {lute::jet_ut_rest}),
    rows(ED, {lock::ed::jet_puck, lock::ed::jet_shar, lock::ed::jet_sign, lock::ed::jet_veri}),
    rows(SIVA, {lock::aes::jet_siva_en, lock::aes::jet_siva_de}),
    rows(SIVB, {lock::aes::jet_sivb_en, lock::aes::jet_sivb_de}),
    rows(SIVC, {lock::aes::jet_sivc_en, lock::aes::jet_sivc_de}),
    rows(LEVY, {list::jet_levy}), rows(REAP, {list::jet_reap}));

}  // namespace vm::jets::hot_table
