#pragma once
// The rate limits of the process whose held-back lines must go out when their
// windows end, even when no later line comes to push them out. One thread of
// logging's own sleeps until the earliest such window ends and writes what is
// due; it runs only while some limit holds a line.

#include "logging/rate_limit.h"

namespace client::logging {

// A limit is added before its first line and removed before it goes; Remove
// waits for a write of its line in progress.
void AddHeldLines(RateLimit& limit);
void RemoveHeldLines(RateLimit& limit);

// Called when a limit has just begun to hold a line (its Offer returned
// true), outside the limit's own lock.
void WatchHeldLine();

// Writes every held line now, whatever its window: at the program's stop.
void WriteHeldLines();

}  // namespace client::logging
