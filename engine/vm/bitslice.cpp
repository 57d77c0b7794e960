/*
 * Reports a bit view longer than MAX_WORDS as a panic naming its word count.
 */
#include "vm/bitslice.h"

#include <string>

#include "vm/panic.h"

namespace vm::bitslice {

void fail_too_long(uint64_t words, std::source_location where) {
  panic("bit view of " + std::to_string(words) + " words exceeds the limit of 2^55 words", where);
}

}  // namespace vm::bitslice
