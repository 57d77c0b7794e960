/*
 * Exports random nonces as noun text, either written into a caller's buffer of fixed room or
 * copied into a new malloc'd buffer.
 */
#include "ffi/buffer.h"
#include "ffi/exports/export.h"
#include "ffi/nonce.h"
#include "ffi/slab.h"

using ffi::boundary::guard;

int32_t random_nonce_ffi(char* out, uint64_t* out_len) noexcept {
  if (out == nullptr || out_len == nullptr) return -1;
  return guard(-2, [&] {
    const std::string text = ffi::slab::slab_to_base64(ffi::nonce::generate_random_nonce());
    // kMaxTextLength bounds the write; text that would exceed it fails with -2 after the stderr
    // line, and out_len stays untouched.
    if (!ffi::buffer::write_within(text, out, ffi::nonce::kMaxTextLength, "Error writing nonce")) return -2;
    *out_len = text.size();
    return 0;
  });
}

int32_t random_nonce_string_ffi(char** text_out, uint64_t* text_len_out) noexcept {
  if (text_out == nullptr || text_len_out == nullptr) return -1;
  return guard(-3, [&] {
    const std::string text = ffi::slab::slab_to_base64(ffi::nonce::generate_random_nonce());
    char* buffer = ffi::buffer::copy_out(std::span<const char>(text));
    if (buffer == nullptr) return -2;
    *text_out = buffer;
    *text_len_out = text.size();
    return 0;
  });
}
