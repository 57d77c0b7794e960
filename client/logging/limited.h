#pragma once
// Log lines that input from outside can repeat at will (a job, a failure the
// pool reports, an unreadable reply): each kind is written at most once a
// second. The last line of a burst is held back and written, with the count
// of the lines it replaced as the field "suppressed", when its second is
// over, so the line that states the current job always shows. Lines of a
// level that is not logged touch no limit.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "logging/level.h"
#include "logging/rate_limit.h"
#include "utils/value.h"

namespace client::logging {

// A rate limit for log lines whose held line is written when its window
// ends, and when the limit goes.
class LogLimit {
 public:
  LogLimit(std::size_t burst, RateLimit::Clock::duration window);
  ~LogLimit();
  LogLimit(const LogLimit&) = delete;
  LogLimit& operator=(const LogLimit&) = delete;

  // Writes the line now, or when the window ends if it is still the latest.
  void Offer(Entry line);

 private:
  RateLimit limit_;
};

// At most one line a second of each `kind`: the message itself unless given.
// A message worded outside (the pool's failure text) needs a kind of its own,
// so that varying texts cannot each open a limit. Levels fatal and panic are
// not for limited lines.
void CPrintLimited(std::uint32_t level, std::string_view message, const utils::Map& fields = {},
                   std::string_view kind = {});

// The line as `limit` lets it through.
void CPrintLimited(LogLimit& limit, std::uint32_t level, std::string_view message, const utils::Map& fields = {});

}  // namespace client::logging
