#include "ffi/buffer.h"
#include "ffi/exports/export.h"
#include "ffi/slab.h"
#include "ffi/utf8.h"

using ffi::boundary::guard;

// The canonical form of a foreign writer's noun can be longer than the input
// (small cells repeated inline become backreferences of more bits), so each
// result is held to the room the header states before it is written.

int32_t slab_encode_ffi(const char* text, uint64_t text_len, char* out) noexcept {
  if (text == nullptr || out == nullptr) return -1;
  return guard(-2, [&] {
    const auto slab = ffi::slab::slab_from_text_reporting(text, text_len, "Error decoding slab");
    if (!slab) return -2;
    const std::string canonical = ffi::slab::slab_to_base64(*slab);
    return ffi::buffer::write_within(canonical, out, text_len, "Error encoding slab") ? 0 : -2;
  });
}

int32_t slab_decode_ffi(const char* text, uint64_t text_len, uint8_t* out) noexcept {
  if (text == nullptr || out == nullptr) return -1;
  return guard(-3, [&] {
    const auto slab = ffi::slab::slab_from_base64(ffi::utf8::from_lossy(text, text_len));
    if (!slab) return -3;
    const auto jam = nockhost::noun::slab::NockJammer::jam(slab->root());
    const auto count = ffi::buffer::as_status_count(jam.size());
    if (!count) return -3;
    return ffi::buffer::write_within(jam, out, ffi::buffer::jam_room(text_len), "Error decoding slab") ? *count : -3;
  });
}

// The library hands out no slab, so no handle can be one of its own: freeing a
// foreign pointer would corrupt the caller's heap, so every handle is left alone.
void free_target_slab_result(NockSlab* /*slab*/) noexcept {}
