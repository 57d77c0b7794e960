/*
 * Builds the table that binds prover jets to Hoon arm paths. Each path is k138, the five fixed
 * names one to pen, and then the arm's own names. Each HotEntry pairs such a path with a number
 * and a jet function. The nine groups are concatenated in order into one vector; kernel_hot_rows
 * passes that vector to hot_table::standard_rows_then and returns its result.
 */
#include "prover_jets/hot.h"

#include <array>
#include <span>

#include "prover_jets/jets/base_jets.h"
#include "prover_jets/jets/bp_jets.h"
#include "prover_jets/jets/compute_table_jets_v2.h"
#include "prover_jets/jets/cheetah_jets.h"
#include "prover_jets/jets/crypto_jets.h"
#include "prover_jets/jets/fext_jets.h"
#include "prover_jets/jets/fp_jets.h"
#include "prover_jets/jets/fpntt_jets.h"
#include "prover_jets/jets/mary_jets.h"
#include "prover_jets/jets/mega_jets.h"
#include "prover_jets/jets/memory_table_jets_v2.h"
#include "prover_jets/jets/merkle_jets.h"
#include "prover_jets/jets/proof_gen_jets.h"
#include "prover_jets/jets/shape_jets.h"
#include "prover_jets/jets/tip5_jets.h"
#include "prover_jets/jets/tip5_sponge.h"
#include "prover_jets/jets/trace_gen_jets.h"
#include "prover_jets/jets/verifier_jets.h"
#include "vm/jets/hot_table.h"

namespace prover_jets::hot {
namespace {

using vm::jets::hot::HotEntry;
using vm::jets::hot::HotPathElement;
using vm::jets::hot::k138;

// The array size is the six fixed elements plus one per name. For example, prover_path("zeke",
// "badd") gives an 8-element path: k138, one, two, tri, qua, pen, zeke, badd. Each name is
// converted to a HotPathElement in order.
template <class... Names>
constexpr std::array<HotPathElement, 6 + sizeof...(Names)> prover_path(Names... names) {
  return {k138, "one", "two", "tri", "qua", "pen", HotPathElement(names)...};
}

// Base-field arms sit directly under zeke, so their paths have two trailing names.
constexpr auto BADD = prover_path("zeke", "badd");
constexpr auto BSUB = prover_path("zeke", "bsub");
constexpr auto BNEG = prover_path("zeke", "bneg");
constexpr auto BMUL = prover_path("zeke", "bmul");
constexpr auto ORDERED_ROOT = prover_path("zeke", "ordered-root");
constexpr auto BPOW = prover_path("zeke", "bpow");
// A path follows where the arm sits, not which jet module serves it. bp-ntt and bp-fft sit under
// ext-field, yet their jets are in bp_jets.
constexpr auto BP_NTT = prover_path("zeke", "ext-field", "bp-ntt");
constexpr auto BP_FFT = prover_path("zeke", "ext-field", "bp-fft");
constexpr auto BPOLY_TO_LIST = prover_path("zeke", "bpoly-to-list");
constexpr auto BPADD = prover_path("zeke", "bpadd");
constexpr auto BPNEG = prover_path("zeke", "bpneg");
constexpr auto BPSUB = prover_path("zeke", "bpsub");
constexpr auto BPSCAL = prover_path("zeke", "bpscal");
constexpr auto BPMUL = prover_path("zeke", "bpmul");
constexpr auto BP_HADAMARD = prover_path("zeke", "bp-hadamard");
constexpr auto BPDVR = prover_path("zeke", "bpdvr");
// Every level between zeke and the arm is a separate element. Leaving one out or reordering them
// gives a different path.
constexpr auto CHEETAH_CURVE_AFFINE_CH_SCAL =
    prover_path("zeke", "ext-field", "misc-lib", "cheetah", "curve", "affine", "ch-scal");
constexpr auto PERMUTATION =
    prover_path("zeke", "ext-field", "misc-lib", "tip5-lib", "permutation");
constexpr auto MONTIFY = prover_path("zeke", "montify");
constexpr auto MONTIPLY = prover_path("zeke", "montiply");
constexpr auto MONT_REDUCTION = prover_path("zeke", "mont-reduction");
constexpr auto HASH_VARLEN =
    prover_path("zeke", "ext-field", "misc-lib", "tip5-lib", "hash-varlen");
constexpr auto SHAPE_LEAF_SEQUENCE =
    prover_path("zeke", "ext-field", "misc-lib", "shape", "leaf-sequence");
constexpr auto SHAPE_DYCK = prover_path("zeke", "ext-field", "misc-lib", "shape", "dyck");
constexpr auto SNAG_AS_DIGEST =
    prover_path("zeke", "ext-field", "misc-lib", "tip5-lib", "snag-as-digest");
constexpr auto SPONGE_ABSORB =
    prover_path("zeke", "ext-field", "misc-lib", "tip5-lib", "sponge", "absorb");
constexpr auto HASH_BELTS_LIST =
    prover_path("zeke", "ext-field", "misc-lib", "tip5-lib", "hash-belts-list");
constexpr auto HASH_10 = prover_path("zeke", "ext-field", "misc-lib", "tip5-lib", "hash-10");
constexpr auto SPONGE_SQUEEZE =
    prover_path("zeke", "ext-field", "misc-lib", "tip5-lib", "sponge", "squeeze");
constexpr auto HASH_PAIRS = prover_path("zeke", "ext-field", "misc-lib", "tip5-lib", "hash-pairs");
constexpr auto HASH_TEN_CELL =
    prover_path("zeke", "ext-field", "misc-lib", "tip5-lib", "hash-ten-cell");
constexpr auto HASH_NOUN_VARLEN =
    prover_path("zeke", "ext-field", "misc-lib", "tip5-lib", "hash-noun-varlen");
constexpr auto HASH_HASHABLE =
    prover_path("zeke", "ext-field", "misc-lib", "tip5-lib", "hash-hashable");
constexpr auto MARY_TO_LIST = prover_path("zeke", "mary-to-list");
constexpr auto BP_IS_ZERO = prover_path("zeke", "bp-is-zero");
constexpr auto DIGEST_TO_ATOM =
    prover_path("zeke", "ext-field", "misc-lib", "tip5-lib", "digest-to-atom");
// This path runs through fourteen names after pen before reaching argon2.
constexpr auto ZOSE_ARGON_ARGON2 =
    prover_path("zeke", "ext-field", "misc-lib", "proof-lib", "utils", "fri", "table-lib",
                "stark-core", "fock-core", "pow", "stark-engine", "zose", "argon", "argon2");
// The ave arms are served by jets in mary_jets.
constexpr auto AVE_WELD = prover_path("zeke", "ave", "weld");
constexpr auto AVE_SWAG = prover_path("zeke", "ave", "swag");
// This is the longest path here, ending at the verifier's evaluate-deep arm.
constexpr auto STARK_VERIFIER_VERIFY_DOOR_EVALUATE_DEEP =
    prover_path("zeke", "ext-field", "misc-lib", "proof-lib", "utils", "fri", "table-lib",
                "stark-core", "fock-core", "pow", "stark-engine", "stark-verifier", "verify-door",
                "evaluate-deep");
constexpr auto AVE_TRANSPOSE = prover_path("zeke", "ave", "transpose");
// The mpeval arm sits one level under mp-to-mega, while mp-substitute-mega sits directly in
// ext-field.
constexpr auto MP_TO_MEGA_MPEVAL = prover_path("zeke", "ext-field", "mp-to-mega", "mpeval");
constexpr auto MP_SUBSTITUTE_MEGA = prover_path("zeke", "ext-field", "mp-substitute-mega");
constexpr auto TRANSPOSE_BPOLYS = prover_path("zeke", "transpose-bpolys");
constexpr auto AVE_SNAG = prover_path("zeke", "ave", "snag");
constexpr auto AVE_SNAG_AS_BPOLY = prover_path("zeke", "ave", "snag-as-bpoly");
constexpr auto RIP_CORRECT = prover_path("zeke", "rip-correct");
constexpr auto BASED = prover_path("zeke", "based");
constexpr auto MARY_UTILS_FET = prover_path("zeke", "mary-utils", "fet");
constexpr auto MARY_UTILS_LIFT_ELT = prover_path("zeke", "mary-utils", "lift-elt");
constexpr auto AVE_CHANGE_STEP = prover_path("zeke", "ave", "change-step");
constexpr auto MERKLE_BP_BUILD_MERK_HEAP =
    prover_path("zeke", "ext-field", "misc-lib", "merkle", "bp-build-merk-heap");
constexpr auto PROOF_LIB_UTILS_CONSTRAINT_UTIL_BUILD_TREE_DATA =
    prover_path("zeke", "ext-field", "misc-lib", "proof-lib", "utils", "constraint-util",
                "build-tree-data");
constexpr auto PRECOMPUTE_NTTS =
    prover_path("zeke", "ext-field", "misc-lib", "proof-lib", "utils", "fri", "table-lib",
                "stark-core", "precompute-ntts");
constexpr auto COMPUTE_DEEP =
    prover_path("zeke", "ext-field", "misc-lib", "proof-lib", "utils", "fri", "table-lib",
                "stark-core", "compute-deep");
constexpr auto BPEVAL_LIFT = prover_path("zeke", "ext-field", "bpeval-lift");
constexpr auto BASED_NOUN = prover_path("zeke", "based-noun");
constexpr auto BP_SHIFT = prover_path("zeke", "ext-field", "bp-shift");
constexpr auto BP_COSEWORD = prover_path("zeke", "ext-field", "bp-coseword");
// COSEWORD and BP_COSEWORD are separate arms, served from fp_jets and bp_jets respectively.
constexpr auto COSEWORD = prover_path("zeke", "ext-field", "coseword");
constexpr auto FADD = prover_path("zeke", "ext-field", "fadd");
constexpr auto FSUB = prover_path("zeke", "ext-field", "fsub");
constexpr auto FNEG = prover_path("zeke", "ext-field", "fneg");
constexpr auto FMUL = prover_path("zeke", "ext-field", "fmul");
constexpr auto FINV = prover_path("zeke", "ext-field", "finv");
constexpr auto FDIV = prover_path("zeke", "ext-field", "fdiv");
constexpr auto FPOW = prover_path("zeke", "ext-field", "fpow");
constexpr auto FREP = prover_path("zeke", "ext-field", "frep");
constexpr auto FP_NTT = prover_path("zeke", "ext-field", "fp-ntt");
constexpr auto INIT_FPOLY = prover_path("zeke", "ext-field", "init-fpoly");
constexpr auto FPEVAL = prover_path("zeke", "ext-field", "fpeval");
constexpr auto LIFT_TO_FPOLY = prover_path("zeke", "ext-field", "lift-to-fpoly");
// The table arms follow pen directly with no zeke element, so their paths start from a different
// subtree.
constexpr auto MEMORY_TABLE_V2_FUNCS_EXTEND = prover_path("memory-table-v2", "funcs", "extend");
constexpr auto MEMORY_TABLE_V2_FUNCS_MEGA_EXTEND =
    prover_path("memory-table-v2", "funcs", "mega-extend");
constexpr auto COMPUTE_TABLE_V2_FUNCS_EXTEND = prover_path("compute-table-v2", "funcs", "extend");
constexpr auto COMPUTE_TABLE_V2_FUNCS_MEGA_EXTEND =
    prover_path("compute-table-v2", "funcs", "mega-extend");
// RANGE sits under zeke and ZIP_ROLL under zeke alone as well, though their jets live in fp_jets
// and fext_jets.
constexpr auto RANGE = prover_path("zeke", "range");
constexpr auto ZIP_ROLL = prover_path("zeke", "zip-roll");

// Base-field arithmetic, the ordered root, and the two bpoly transforms.
constexpr HotEntry GROUP_1[] = {
    {BADD, 1, jets::base_jets::badd_jet},
    {BSUB, 1, jets::base_jets::bsub_jet},
    {BNEG, 1, jets::base_jets::bneg_jet},
    {BMUL, 1, jets::base_jets::bmul_jet},
    {ORDERED_ROOT, 1, jets::base_jets::ordered_root_jet},
    {BPOW, 1, jets::base_jets::bpow_jet},
    {BP_NTT, 1, jets::bp_jets::bp_ntt_jet},
    {BP_FFT, 1, jets::bp_jets::bp_fft_jet},
};

// bpoly arithmetic and conversion to a list, all served from bp_jets.
constexpr HotEntry GROUP_2[] = {
    {BPOLY_TO_LIST, 1, jets::bp_jets::bpoly_to_list_jet},
    {BPADD, 1, jets::bp_jets::bpadd_jet},
    {BPNEG, 1, jets::bp_jets::bpneg_jet},
    {BPSUB, 1, jets::bp_jets::bpsub_jet},
    {BPSCAL, 1, jets::bp_jets::bpscal_jet},
    {BPMUL, 1, jets::bp_jets::bpmul_jet},
    {BP_HADAMARD, 1, jets::bp_jets::bp_hadamard_jet},
    {BPDVR, 1, jets::bp_jets::bpdvr_jet},
};

// The single cheetah curve scalar jet gets its own group.
constexpr HotEntry GROUP_3[] = {
    {CHEETAH_CURVE_AFFINE_CH_SCAL, 1, jets::cheetah_jets::ch_scal_jet},
};

// tip5 hashing and sponge jets, plus shape, merkle digest, mary-to-list and bp-is-zero jets. The
// entries are copied in the order listed.
constexpr HotEntry GROUP_4[] = {
    {PERMUTATION, 1, jets::tip5_jets::permutation_jet},
    {MONTIFY, 1, jets::tip5_jets::montify_jet},
    {MONTIPLY, 1, jets::tip5_jets::montiply_jet},
    {MONT_REDUCTION, 1, jets::tip5_jets::mont_reduction_jet},
    {HASH_VARLEN, 1, jets::tip5_jets::hash_varlen_jet},
    {SHAPE_LEAF_SEQUENCE, 1, jets::shape_jets::leaf_sequence_jet},
    {SHAPE_DYCK, 1, jets::shape_jets::dyck_jet},
    {SNAG_AS_DIGEST, 1, jets::merkle_jets::snag_as_digest_jet},
    {SPONGE_ABSORB, 1, jets::tip5_sponge::sponge_absorb_jet},
    {HASH_BELTS_LIST, 1, jets::tip5_jets::hash_belts_list_jet},
    {HASH_10, 1, jets::tip5_jets::hash_10_jet},
    {SPONGE_SQUEEZE, 1, jets::tip5_sponge::sponge_squeeze_jet},
    {HASH_PAIRS, 1, jets::tip5_jets::hash_pairs_jet},
    {HASH_TEN_CELL, 1, jets::tip5_jets::hash_ten_cell_jet},
    {HASH_PAIRS, 1, jets::tip5_jets::hash_pairs_jet},
    {HASH_TEN_CELL, 1, jets::tip5_jets::hash_ten_cell_jet},
    {HASH_NOUN_VARLEN, 1, jets::tip5_jets::hash_noun_varlen_jet},
    {HASH_HASHABLE, 1, jets::tip5_jets::hash_hashable_jet},
    {MARY_TO_LIST, 1, jets::mary_jets::mary_to_list_jet},
    {BP_IS_ZERO, 1, jets::bp_jets::bp_is_zero_jet},
    {DIGEST_TO_ATOM, 1, jets::tip5_jets::digest_to_atom_jet},
};

// The single argon2 jet gets its own group.
constexpr HotEntry GROUP_5[] = {
    {ZOSE_ARGON_ARGON2, 1, jets::crypto_jets::argon2_jet},
};

// Table, verifier, mega, merkle and proof-generation jets, mostly on mary and bpoly data.
constexpr HotEntry GROUP_6[] = {
    {AVE_WELD, 1, jets::mary_jets::mary_weld_jet},
    {AVE_SWAG, 1, jets::mary_jets::mary_swag_jet},
    {STARK_VERIFIER_VERIFY_DOOR_EVALUATE_DEEP, 1, jets::verifier_jets::evaluate_deep_jet},
    {AVE_TRANSPOSE, 1, jets::mary_jets::mary_transpose_jet},
    {MP_TO_MEGA_MPEVAL, 1, jets::verifier_jets::mpeval_jet},
    {MP_SUBSTITUTE_MEGA, 1, jets::mega_jets::mp_substitute_mega_jet},
    {TRANSPOSE_BPOLYS, 1, jets::mary_jets::transpose_bpolys_jet},
    {AVE_SNAG, 1, jets::mary_jets::snag_one_jet},
    {AVE_SNAG_AS_BPOLY, 1, jets::mary_jets::snag_as_bpoly_jet},
    {RIP_CORRECT, 1, jets::base_jets::rip_correct_jet},
    {BASED, 1, jets::base_jets::based_jet},
    {MARY_UTILS_FET, 1, jets::mary_jets::fet_jet},
    {MARY_UTILS_LIFT_ELT, 1, jets::mary_jets::lift_elt_jet},
    {AVE_CHANGE_STEP, 1, jets::mary_jets::change_step_jet},
    {MERKLE_BP_BUILD_MERK_HEAP, 1, jets::merkle_jets::bp_build_merk_heap_jet},
    {PROOF_LIB_UTILS_CONSTRAINT_UTIL_BUILD_TREE_DATA, 1,
     jets::trace_gen_jets::build_tree_data_jet},
    {PRECOMPUTE_NTTS, 1, jets::proof_gen_jets::precompute_ntts_jet},
    {COMPUTE_DEEP, 1, jets::proof_gen_jets::compute_deep_jet},
    {BPEVAL_LIFT, 1, jets::bp_jets::bpeval_lift_jet},
    {BASED_NOUN, 1, jets::base_jets::based_noun_jet},
};

// Extended-field arithmetic and fpoly jets, plus bp-shift and the two coseword arms.
constexpr HotEntry GROUP_7[] = {
    {BP_SHIFT, 1, jets::bp_jets::bp_shift_jet},
    {BP_COSEWORD, 1, jets::bp_jets::bp_coseword_jet},
    {COSEWORD, 1, jets::fp_jets::fp_coseword_jet},
    {FADD, 1, jets::fext_jets::fadd_jet},
    {FSUB, 1, jets::fext_jets::fsub_jet},
    {FNEG, 1, jets::fext_jets::fneg_jet},
    {FMUL, 1, jets::fext_jets::fmul_jet},
    {FINV, 1, jets::fext_jets::finv_jet},
    {FDIV, 1, jets::fext_jets::fdiv_jet},
    {FPOW, 1, jets::fext_jets::fpow_jet},
    {FREP, 1, jets::fpntt_jets::frep_jet},
    {FP_NTT, 1, jets::fpntt_jets::fp_ntt_jet},
    {INIT_FPOLY, 1, jets::fp_jets::init_fpoly_jet},
    {FPEVAL, 1, jets::fp_jets::fpeval_jet},
    {LIFT_TO_FPOLY, 1, jets::fp_jets::lift_to_fpoly_jet},
};

// The extend and mega-extend jets of the two v2 tables.
constexpr HotEntry GROUP_8[] = {
    {MEMORY_TABLE_V2_FUNCS_EXTEND, 1, jets::memory_table_jets_v2::memory_v2_extend_jet},
    {MEMORY_TABLE_V2_FUNCS_MEGA_EXTEND, 1, jets::memory_table_jets_v2::memory_v2_mega_extend_jet},
    {COMPUTE_TABLE_V2_FUNCS_EXTEND, 1, jets::compute_table_jets_v2::compute_v2_extend_jet},
    {COMPUTE_TABLE_V2_FUNCS_MEGA_EXTEND, 1, jets::compute_table_jets_v2::compute_v2_mega_extend_jet},
};

constexpr HotEntry GROUP_9[] = {
    {RANGE, 1, jets::fp_jets::range_jet},
    {ZIP_ROLL, 1, jets::fext_jets::zip_roll_jet},
};

// Groups of different lengths share one array as spans. The order here is the order of the rows
// that produce_prover_hot_state returns.
constexpr std::span<const HotEntry> GROUPS[] = {GROUP_1, GROUP_2, GROUP_3, GROUP_4, GROUP_5,
                                                GROUP_6, GROUP_7, GROUP_8, GROUP_9};

}  // namespace

// The result has the sum of the group sizes as rows: each group's entries in listed order, with
// the groups in GROUPS order. Each reserve covers the next group before its insert.
std::vector<HotEntry> produce_prover_hot_state() {
  std::vector<HotEntry> rows;
  for (const auto group : GROUPS) {
    rows.reserve(rows.size() + group.size());
    rows.insert(rows.end(), group.begin(), group.end());
  }
  return rows;
}

std::vector<HotEntry> kernel_hot_rows() {
  // The prover rows are handed over whole; what standard_rows_then adds or places around them is
  // decided there.
  return vm::jets::hot_table::standard_rows_then(produce_prover_hot_state());
}

}  // namespace prover_jets::hot
