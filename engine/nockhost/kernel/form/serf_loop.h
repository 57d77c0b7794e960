#pragma once
// The serf thread's request loop: takes requests off the channel one at a
// time, serves each against the runner and answers on the request's reply
// channel. An answer whose requester has gone is released with a DEBUG event;
// the loop never waits for a requester. A request whose nouns (query, state,
// cause) the stack cannot hold fails alone with %meme, after one line on
// standard error ("serf: poke refused: ..."), and leaves the stack as it was.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "nockhost/kernel/form/request.h"
#include "nockhost/kernel/form/serf.h"

namespace nockhost::kernel::form {

using StopFlag = std::shared_ptr<std::atomic<bool>>;
// The serf stack's free words as the boot or the last request left them: the
// room the nouns of the next request may take, which other threads read to
// stop decoding input that cannot fit.
using FreeWords = std::shared_ptr<std::atomic<uint64_t>>;

// Prints the line with which a request whose nouns the serf's stack cannot
// hold is refused, on standard error: "serf: <request> refused: <reason>".
void print_refusal(std::string_view request, std::string_view reason);

// Writes the line with which a fatal error ends the serf thread, on standard
// error: "serf thread ended: <what>". Called only while that error is handled.
void print_fatal_end();

// Returns when the channel is closed (no sender left, nothing queued) or a Stop
// arrives; then closes the channel, so requests still queued go unanswered,
// and releases the runner. While the stop flag is set, peeks and pokes are
// refused with "Serf stopping". A fatal error writes its line
// (print_fatal_end), closes the channel before the request it ends goes
// unanswered, and leaves the loop. Stores the stack's free words in
// `free_words` after each request, and gives back the stack's pages that
// earlier requests took and the recent ones no longer need (vm/mem_trimmer.h).
void serf_loop(Serf serf, RequestReceiver requests, StopFlag stop_flag, FreeWords free_words);

}  // namespace nockhost::kernel::form
