/*
 * Lists the standard jet rows: each pairs a registration path, k138 followed by the names from the
 * root core outward, with axis 1 (the whole battery, the arm of a gate) and the jet that replaces
 * that arm. Hot::init turns the rows into nouns, sharing the cells of common path prefixes, and
 * puts each row in front of the last, so later rows come first in the hot list. standard_rows_then
 * lets a host add its own rows after these.
 */
#include "vm/jets/hot_table.h"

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

using hot::path;

// constinit makes the whole table constant-initialised, so every path<...> and row is built at
// compile time. STANDARD_ROW_COUNT must match the rows: too many initialisers fail to compile,
// while too few leave trailing rows value-initialised with an empty path and a null jet. A row's
// names follow the cores outward as they are nested, for example "one two tri qua pen ut nest
// nest-in nest-dext" reaches nest-dext through nest-in inside nest.
constinit const std::array<hot::HotEntry, STANDARD_ROW_COUNT> STANDARD_HOT_TABLE = {{
    {path<"one add">, 1, math::jet_add},
    {path<"one dec">, 1, math::jet_dec},
    {path<"one div">, 1, math::jet_div},
    {path<"one dvr">, 1, math::jet_dvr},
    {path<"one gte">, 1, math::jet_gte},
    {path<"one gth">, 1, math::jet_gth},
    {path<"one lte">, 1, math::jet_lte},
    {path<"one lth">, 1, math::jet_lth},
    {path<"one max">, 1, math::jet_max},
    {path<"one min">, 1, math::jet_min},
    {path<"one mod">, 1, math::jet_mod},
    {path<"one mul">, 1, math::jet_mul},
    {path<"one sub">, 1, math::jet_sub},
    {path<"one cap">, 1, tree::jet_cap},
    {path<"one mas">, 1, tree::jet_mas},
    {path<"one peg">, 1, tree::jet_peg},
    {path<"one two flop">, 1, list::jet_flop},
    {path<"one two lent">, 1, list::jet_lent},
    {path<"one two roll">, 1, list::jet_roll},
    {path<"one two snag">, 1, list::jet_snag},
    {path<"one two snip">, 1, list::jet_snip},
    {path<"one two turn">, 1, list::jet_turn},
    {path<"one two weld">, 1, list::jet_weld},
    {path<"one two zing">, 1, list::jet_zing},
    {path<"one two find">, 1, list::jet_find},
    {path<"one two scag">, 1, list::jet_scag},
    {path<"one two bex">, 1, bits::jet_bex},
    {path<"one two can">, 1, bits::jet_can},
    {path<"one two cat">, 1, bits::jet_cat},
    {path<"one two cut">, 1, bits::jet_cut},
    {path<"one two end">, 1, bits::jet_end},
    {path<"one two lsh">, 1, bits::jet_lsh},
    {path<"one two met">, 1, bits::jet_met},
    {path<"one two rap">, 1, bits::jet_rap},
    {path<"one two rep">, 1, bits::jet_rep},
    {path<"one two rev">, 1, bits::jet_rev},
    {path<"one two rip">, 1, bits::jet_rip},
    {path<"one two rsh">, 1, bits::jet_rsh},
    {path<"one two sew">, 1, bits::jet_sew},
    {path<"one two xeb">, 1, bits::jet_xeb},
    {path<"one two con">, 1, bits::jet_con},
    {path<"one two dis">, 1, bits::jet_dis},
    {path<"one two mix">, 1, bits::jet_mix},
    {path<"one two mug">, 1, hash::jet_mug},
    {path<"one two dor">, 1, sort::jet_dor},
    {path<"one two gor">, 1, sort::jet_gor},
    {path<"one two mor">, 1, sort::jet_mor},
    {path<"one two cue">, 1, serial::jet_cue},
    {path<"one two jam">, 1, serial::jet_jam},
    {path<"one two tri shas">, 1, lock::sha::jet_shas},
    {path<"one two tri shax">, 1, lock::sha::jet_shax},
    {path<"one two tri shay">, 1, lock::sha::jet_shay},
    {path<"one two tri shal">, 1, lock::sha::jet_shal},
    {path<"one two tri sha sha1">, 1, lock::sha::jet_sha1},
    {path<"one two tri qua trip">, 1, parse::jet_trip},
    {path<"one two tri qua last">, 1, parse::jet_last},
    {path<"one two tri qua bend fun">, 1, parse::jet_bend},
    {path<"one two tri qua comp fun">, 1, parse::jet_comp},
    {path<"one two tri qua glue fun">, 1, parse::jet_glue},
    {path<"one two tri qua pfix">, 1, parse::jet_pfix},
    {path<"one two tri qua plug">, 1, parse::jet_plug},
    {path<"one two tri qua pose">, 1, parse::jet_pose},
    {path<"one two tri qua sfix">, 1, parse::jet_sfix},
    {path<"one two tri qua cold fun">, 1, parse::jet_cold},
    {path<"one two tri qua cook fun">, 1, parse::jet_cook},
    {path<"one two tri qua easy fun">, 1, parse::jet_easy},
    {path<"one two tri qua here fun">, 1, parse::jet_here},
    {path<"one two tri qua just fun">, 1, parse::jet_just},
    {path<"one two tri qua mask fun">, 1, parse::jet_mask},
    {path<"one two tri qua shim fun">, 1, parse::jet_shim},
    {path<"one two tri qua stag fun">, 1, parse::jet_stag},
    {path<"one two tri qua stew fun">, 1, parse::jet_stew},
    {path<"one two tri qua stir fun">, 1, parse::jet_stir},
    {path<"one two tri qua scow">, 1, form::jet_scow},
    {path<"one two tri qua mink">, 1, nock::jet_mink},
    {path<"one two tri qua mole">, 1, nock::jet_mole},
    {path<"one two tri qua mule">, 1, nock::jet_mule},
    {path<"one two tri qua pen ut crop">, 1, lute::jet_ut_crop},
    {path<"one two tri qua pen ut fish">, 1, lute::jet_ut_fish},
    {path<"one two tri qua pen ut fuse">, 1, lute::jet_ut_fuse},
    {path<"one two tri qua pen ut mint">, 1, lute::jet_ut_mint},
    {path<"one two tri qua pen ut mull">, 1, lute::jet_ut_mull},
    {path<"one two tri qua pen ut nest nest-in nest-dext">, 1, lute::jet_ut_nest_dext},
    {path<"one two tri qua pen ut rest">, 1, lute::jet_ut_rest},
    {path<"one two tri qua pen hex coed ed puck">, 1, lock::ed::jet_puck},
    {path<"one two tri qua pen hex coed ed shar">, 1, lock::ed::jet_shar},
    {path<"one two tri qua pen hex coed ed sign">, 1, lock::ed::jet_sign},
    {path<"one two tri qua pen hex coed ed veri">, 1, lock::ed::jet_veri},
    {path<"one two tri qua pen hex aes siva en">, 1, lock::aes::jet_siva_en},
    {path<"one two tri qua pen hex aes siva de">, 1, lock::aes::jet_siva_de},
    {path<"one two tri qua pen hex aes sivb en">, 1, lock::aes::jet_sivb_en},
    {path<"one two tri qua pen hex aes sivb de">, 1, lock::aes::jet_sivb_de},
    {path<"one two tri qua pen hex aes sivc en">, 1, lock::aes::jet_sivc_en},
    {path<"one two tri qua pen hex aes sivc de">, 1, lock::aes::jet_sivc_de},
    {path<"one two levy">, 1, list::jet_levy},
    {path<"one two reap">, 1, list::jet_reap},
}};

// Copies the standard table into a vector and appends `more` behind it; with an empty `more` the
// result is just the standard rows. Since Hot::init puts each row in front, the added rows end up
// nearer the head of the hot list than every standard row.
std::vector<hot::HotEntry> standard_rows_then(std::span<const hot::HotEntry> more) {
  std::vector<hot::HotEntry> rows(STANDARD_HOT_TABLE.begin(), STANDARD_HOT_TABLE.end());
  // The added rows keep their own order after the standard ones.
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

}  // namespace vm::jets::hot_table
