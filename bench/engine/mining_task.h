#pragma once
// Mining tasks for the stand-in kernel, as a client hands them to a miner of
// the C interface: noun texts, and the task JSON whose version picks the
// kernel's answer (kernels/standin/kernel.h).

#include <cstdint>
#include <string>
#include <string_view>

#include "ffi/base64.h"
#include "nockhost/noun/slab.h"

namespace bench_support {

inline std::string noun_text(vm::noun::Noun noun) {
  return ffi::base64::encode(nockhost::noun::slab::NounSlab::of(noun).jam());
}

// The noun text of the atom whose bytes are `text`.
inline std::string text_atom(std::string_view text) {
  nockhost::noun::slab::NounSlab slab;
  return noun_text(vm::noun::Atom::from_le_bytes(slab, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
}

// The task for the stand-in's `mode` with `header` (a noun text), target 1
// and pow_len 3.
inline std::string mining_task(std::string_view mode, const std::string& header) {
  return R"({"job_id":1,"block_header":")" + header + R"(","version":")" + text_atom(mode) + R"(","target":")" +
         noun_text(vm::noun::D(1)) + R"(","pow_len":3})";
}

}  // namespace bench_support
