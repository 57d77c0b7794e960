/*
 * Exports the extraction of a jammed poke's dig as canonical noun text into the caller's buffer.
 */
#include <cstdio>

#include "ffi/buffer.h"
#include "ffi/exports/export.h"
#include "ffi/poke_dig.h"
#include "ffi/slab.h"

using ffi::boundary::guard;

int32_t parse_poke_dig_ffi(const uint8_t* poke, uint64_t poke_len, char* out) noexcept {
  if (poke == nullptr || out == nullptr) return -1;
  return guard(-2, [&] {
    const auto dig = ffi::poke_dig::extract_dig(std::span(poke, poke_len));
    if (!dig) {
      // A jam of the wrong shape is -4 without a line; only a failed decode prints and returns -2.
      if (dig.error().kind == ffi::poke_dig::Failure::Kind::BadShape) return -4;
      std::fprintf(stderr, "Error decoding poke slab: %s\n", dig.error().text.c_str());
      return -2;
    }
    // A dig inlined in the poke may take more bits alone, written canonically.
    const std::string text = ffi::slab::slab_to_base64(*dig);
    const auto count = ffi::buffer::as_status_count(text.size());
    if (!count) return -4;
    // text_room gives 4 * ceil(poke_len / 3): a 10-byte poke allows 16 bytes of text.
    return ffi::buffer::write_within(text, out, ffi::buffer::text_room(poke_len), "Error encoding dig") ? *count : -4;
  });
}
