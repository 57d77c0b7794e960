// Cue of arbitrary bytes (little-endian, as a jam's byte form). A failure must
// be one of cue's two errors; a success must survive jam and cue unchanged.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vm/serialization.h"
#include "vm/unifying_equality.h"

namespace {

using vm::interpreter::Error;
using vm::interpreter::Mote;
using vm::noun::Noun;

vm::mem::NockStack& stack() {
  static vm::mem::NockStack shared(uint64_t{1} << 26, 0);
  return shared;
}

bool expected_failure(const Error& error) {
  return error == Error::deterministic(Mote::Exit, vm::noun::D(0)) ||
         error == Error::non_deterministic(Mote::Fail, vm::noun::D(0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint64_t> words((size + 7) / 8);
  if (size != 0) std::memcpy(words.data(), data, size);
  vm::mem::NockStack& s = stack();
  s.frame_push(0);
  const auto decoded = vm::serialization::cue_bitslice(s, vm::bitslice::BitSlice(words.data(), words.size()));
  if (!decoded) {
    if (!expected_failure(decoded.error())) std::abort();
  } else {
    const auto again = vm::serialization::cue(s, vm::serialization::jam(s, *decoded));
    Noun first = *decoded;
    if (!again) std::abort();
    Noun second = *again;
    if (!vm::unifying_equality::unifying_equality(s, &first, &second)) std::abort();
  }
  s.frame_pop();
  return 0;
}
