#include "ffi/buffer.h"
#include "ffi/exports/export.h"

// Every buffer the library hands out comes from malloc; each release function
// names the call whose buffers it takes back.

void free_mining_result(uint8_t* buffer) noexcept { ffi::buffer::release(buffer); }

void free_mining_bytes_result(uint8_t* poke, uint8_t* nonce) noexcept {
  ffi::buffer::release(poke);
  ffi::buffer::release(nonce);
}

void free_target_bytes_result(uint8_t* buffer) noexcept { ffi::buffer::release(buffer); }

void free_random_nonce_result(char* text) noexcept { ffi::buffer::release(text); }

void free_slab_encode_result(char* text) noexcept { ffi::buffer::release(text); }

void free_slab_decode_result(uint8_t* buffer) noexcept { ffi::buffer::release(buffer); }

void free_cpu_affinity_result(uint64_t* cores) noexcept { ffi::buffer::release(cores); }
