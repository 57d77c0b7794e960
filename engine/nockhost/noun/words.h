#pragma once
// Word buffers for slabs and slab walks, from the process allocator. Buffers
// of a mebibyte and more are mapped on their own and advised onto huge pages:
// their first touch then faults once per 2 MiB instead of once per 4 KiB.
// Contents start undefined.

#include <cstdint>

namespace nockhost::noun::words {

// Fatal when memory runs out.
uint64_t* allocate(uint64_t words);
// `words` as given to allocate.
void release(uint64_t* buffer, uint64_t words);
// Advises the whole 2 MiB pages inside `memory` onto huge pages, before their
// first touch. Only a hint.
void advise_huge_pages(void* memory, uint64_t bytes);

}  // namespace nockhost::noun::words
