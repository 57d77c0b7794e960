#include "ffi/slab.h"

#include "ffi/base64.h"

namespace ffi::slab {

using nockhost::noun::slab::NockJammer;

std::string slab_to_base64(const NounSlab& slab) { return base64::encode(NockJammer::jam(slab.root())); }

std::expected<NounSlab, std::string> slab_from_base64(std::string_view text) {
  const auto bytes = base64::decode(text);
  if (!bytes) return std::unexpected(bytes.error());
  NounSlab slab;
  const auto root = NockJammer::cue(slab, *bytes);
  if (!root) return std::unexpected(std::string(nockhost::noun::slab::cue_error_text(root.error())));
  slab.set_root(*root);
  return slab;
}

}  // namespace ffi::slab
