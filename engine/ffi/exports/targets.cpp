/*
 * Exports conversions between a target noun's text and its big-endian bytes, and the check of a
 * dig against a target. Texts are decoded with one stderr line on failure. Results go either to a
 * malloc'd buffer or to a caller buffer of stated room. The dig check compares the dig atom's
 * big-endian bytes with the target's bytes.
 */
#include <cstdio>
#include <string>

#include "ffi/buffer.h"
#include "ffi/exports/export.h"
#include "ffi/slab.h"
#include "ffi/target.h"
#include "vm/log.h"

using ffi::boundary::guard;

namespace {

void debug(const std::string& message) { vm::log::emit(vm::log::Level::Debug, "ffi::target", message); }

}  // namespace

int32_t target_to_bytes_ffi(const char* text, uint64_t text_len, uint8_t** bytes_out, uint64_t* bytes_len_out) noexcept {
  if (text == nullptr || bytes_out == nullptr || bytes_len_out == nullptr) return -1;
  return guard(-3, [&] {
    const auto slab = ffi::slab::slab_from_text_reporting(text, text_len, "Error decoding target slab");
    if (!slab) return -3;
    // A well-formed noun that is not a target fails as -3, like undecodable text.
    const auto bytes = ffi::target::target_noun_to_bytes(slab->root());
    if (!bytes) return -3;
    uint8_t* buffer = ffi::buffer::copy_out(std::span<const uint8_t>(*bytes));
    if (buffer == nullptr) return -2;
    *bytes_out = buffer;
    *bytes_len_out = bytes->size();
    return 0;
  });
}

int32_t bytes_to_target_ffi(const uint8_t* bytes, uint64_t bytes_len, char* out) noexcept {
  if (bytes == nullptr || out == nullptr) return -1;
  return guard(-3, [&] {
    // Targets are whole 4-byte limbs; any other length is refused before any noun is built.
    if (bytes_len % 4 != 0) {
      std::fprintf(stderr, "Error converting bytes to target: 字节数组长度须是4的倍数\n");
      return -3;
    }
    ffi::slab::NounSlab slab;
    slab.set_root(ffi::target::target_noun_from_bytes(slab, std::span(bytes, bytes_len)));
    const std::string text = ffi::slab::slab_to_base64(slab);
    const auto count = ffi::buffer::as_status_count(text.size());
    if (!count) return -3;
    // The room is 2 * bytes_len + 8: for example, 4 bytes allow 16 characters of noun text.
    return ffi::buffer::write_within(text, out, 2 * bytes_len + 8, "Error converting bytes to target") ? *count : -3;
  });
}

int32_t check_target_ffi(const char* dig, uint64_t dig_len, const char* target, uint64_t target_len) noexcept {
  if (dig == nullptr || target == nullptr) return -1;
  // Every failure, guard's fallback included, is -1, the same status as a null pointer.
  return guard(-1, [&] {
    const auto dig_slab = ffi::slab::slab_from_text_reporting(dig, dig_len, "Error decoding dig slab");
    if (!dig_slab) return -1;
    const auto target_slab = ffi::slab::slab_from_text_reporting(target, target_len, "Error decoding target slab");
    if (!target_slab) return -1;
    // A cell dig answers 0, not an error, after a debug line.
    if (!dig_slab->root().is_atom()) {
      debug("dig 不是原子类型，无法比较");
      return 0;
    }
    const auto target_bytes = ffi::target::target_noun_to_bytes(target_slab->root());
    if (!target_bytes) return -1;
    // The unchecked view is taken only after is_atom held above.
    const auto dig_bytes = dig_slab->root().as_atom_unchecked().to_be_bytes();
    const bool meets = ffi::target::meets_target(dig_bytes, *target_bytes);
    if (vm::log::enabled(vm::log::Level::Debug)) {
      debug("dig hex: " + ffi::target::hex_list(dig_bytes));
      debug("target bytes: " + ffi::target::hex_list(*target_bytes));
      debug(std::string("长度相同，比较字节顺序: ") + (dig_bytes.size() <= target_bytes->size() ? "true" : "false") +
            " <= " + (meets ? "true" : "false"));
    }
    return meets ? 1 : 0;
  });
}
