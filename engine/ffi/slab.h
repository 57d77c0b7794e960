#pragma once
// Noun text: standard padded Base64 of a noun's jam bytes, the form in which
// nouns cross the C interface (tasks, nonces, targets, digs). Written from the
// canonical jam, so one noun always gives one text; read strictly.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "nockhost/noun/slab.h"

namespace ffi::slab {

using nockhost::noun::slab::NounSlab;

// The noun text of the slab's root.
std::string slab_to_base64(const NounSlab& slab);

// A new slab whose root is the noun of `text`, or the display text of the
// Base64 fault ("Invalid padding", ...) or cue fault ("cue: truncated buffer",
// ...) that stopped reading: OUT_OF_ROOM once the noun would take more than
// `room` words. Prints nothing.
std::expected<NounSlab, std::string> slab_from_base64(std::string_view text,
                                                      uint64_t room = nockhost::noun::slab::UNBOUNDED);
inline const std::string_view OUT_OF_ROOM = cue_error_text(nockhost::noun::slab::CueError::OutOfRoom);

// The slab of a caller's text bytes (read as lossy UTF-8), or nullopt after the
// line "<what>: <fault>" on standard error.
std::optional<NounSlab> slab_from_text_reporting(const char* text, uint64_t length, std::string_view what);

}  // namespace ffi::slab
