// The C interface's functions that write into a caller's buffer, on arbitrary
// bytes, each given a heap buffer that ends exactly at the room its header
// states: AddressSanitizer stops any write past it. The bytes are read as noun
// text (slab_encode_ffi, slab_decode_ffi), as a jammed poke
// (parse_poke_dig_ffi) and as a target's big-endian bytes (bytes_to_target_ffi).

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "ffi/buffer.h"
#include "ffi/nock_ffi.h"

namespace {

// Exactly `room` bytes of heap, so that the first byte past them is poisoned.
std::unique_ptr<uint8_t[]> exactly(uint64_t room) { return std::unique_ptr<uint8_t[]>(new uint8_t[room]); }

// Standard error goes nowhere while the calls print their failure lines, and
// comes back for the fuzzer's own.
class Quiet {
 public:
  Quiet() : saved_(dup(STDERR_FILENO)) {
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, STDERR_FILENO);
    close(nowhere);
  }
  ~Quiet() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  int saved_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  const Quiet quiet;

  const auto encoded = exactly(size);
  const int32_t encode_status = slab_encode_ffi(text, size, reinterpret_cast<char*>(encoded.get()));
  // Text that encodes is canonical or shorter than its canonical form, which
  // fails: a success writes the input back unless another writer made it.
  if (encode_status != 0 && encode_status != -2) std::abort();

  const auto decoded = exactly(ffi::buffer::jam_room(size));
  const int32_t decode_status = slab_decode_ffi(text, size, decoded.get());
  if (decode_status < 1 && decode_status != -3) std::abort();
  if ((encode_status == 0) != (decode_status > 0)) std::abort();

  const auto dig = exactly(ffi::buffer::text_room(size));
  const int32_t dig_status = parse_poke_dig_ffi(data, size, reinterpret_cast<char*>(dig.get()));
  if (dig_status < 1 && dig_status != -2 && dig_status != -4) std::abort();

  const auto target = exactly(2 * size + 8);
  const int32_t target_status = bytes_to_target_ffi(data, size, reinterpret_cast<char*>(target.get()));
  if (target_status < 1 && !(target_status == -3 && size % 4 != 0)) std::abort();
  return 0;
}
