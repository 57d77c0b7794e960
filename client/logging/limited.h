#pragma once
// Log lines that input from outside can repeat at will (a job, a failure the
// pool reports, an unreadable reply): each kind is let through at most once a
// second, and the line let through after some were dropped carries their
// count as the field "suppressed". Lines of a level that is not logged touch
// no limit.

#include <cstdint>
#include <string_view>

#include "logging/level.h"
#include "logging/rate_limit.h"
#include "utils/value.h"

namespace client::logging {

// At most one line a second of each `kind`: the message itself unless given.
// A message worded outside (the pool's failure text) needs a kind of its own,
// so that varying texts cannot each open a limit.
void CPrintLimited(std::uint32_t level, std::string_view message, const utils::Map& fields = {},
                   std::string_view kind = {});

// The line when `limit` admits it.
void CPrintLimited(RateLimit& limit, std::uint32_t level, std::string_view message, const utils::Map& fields = {});

}  // namespace client::logging
