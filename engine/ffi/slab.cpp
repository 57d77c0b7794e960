/*
 * Converts between slabs and noun text. Encoding jams the root and Base64-encodes the bytes;
 * decoding reverses both into a fresh slab. The reporting variant reads raw C text for decoding
 * and prints the fault.
 */
#include "ffi/slab.h"

#include <cstdio>

#include "ffi/base64.h"
#include "ffi/utf8.h"

namespace ffi::slab {

using nockhost::noun::slab::NockJammer;

std::string slab_to_base64(const NounSlab& slab) { return base64::encode(NockJammer::jam(slab.root())); }

std::expected<NounSlab, std::string> slab_from_base64(std::string_view text, uint64_t room) {
  const auto bytes = base64::decode(text);
  if (!bytes) return std::unexpected(bytes.error());
  NounSlab slab;
  // The cue builds straight into this slab and stops once the noun would take more than room
  // words.
  const auto root = NockJammer::cue(slab, *bytes, room);
  if (!root) return std::unexpected(std::string(nockhost::noun::slab::cue_error_text(root.error())));
  slab.set_root(*root);
  return slab;
}

std::optional<NounSlab> slab_from_text_reporting(const char* text, uint64_t length, std::string_view what) {
  auto slab = slab_from_base64(utf8::from_lossy(text, length));
  if (!slab) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(what.size()), what.data(), slab.error().c_str());
    return std::nullopt;
  }
  return std::move(*slab);
}

}  // namespace ffi::slab
