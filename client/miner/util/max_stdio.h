#pragma once
// Raising the open-file limit at start-up.

#include <sys/resource.h>

namespace client::miner::util {

// The limits to ask for: the soft limit raised to 999999, or to the hard
// limit when that is lower; never lowered, and the hard limit unchanged.
rlimit PlanMaxStdio(rlimit current);

// Raises both limits to 999999 when the hard limit is lower and the process
// may raise it, else applies PlanMaxStdio. A failure to read the limit is
// written to standard error ("Error Getting Rlimit "); a failure to set it
// leaves the previous limits.
void SetMaxStdio();

}  // namespace client::miner::util
