// Noun text of arbitrary bytes, read as the C interface reads it (lossy UTF-8,
// strict Base64, cue). A text that reads must be canonical Base64 of its bytes,
// and its noun must survive writing and reading again unchanged.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "ffi/base64.h"
#include "ffi/slab.h"
#include "ffi/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = ffi::utf8::from_lossy(std::span(data, size));
  const auto bytes = ffi::base64::decode(text);
  if (bytes && ffi::base64::encode(*bytes) != text) std::abort();
  const auto slab = ffi::slab::slab_from_base64(text);
  if (!slab) return 0;
  if (!bytes) std::abort();
  const auto again = ffi::slab::slab_from_base64(ffi::slab::slab_to_base64(*slab));
  if (!again || !nockhost::noun::slab::slab_noun_equality(slab->root(), again->root())) std::abort();
  return 0;
}
