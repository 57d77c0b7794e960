/*
 * Hands out word buffers: under 1 MiB from the heap, and larger ones as anonymous private mappings
 * advised onto huge pages. Running out of memory is fatal.
 */
#include "vm/words.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "vm/panic.h"

namespace vm::words {
namespace {

constexpr uint64_t MAPPED_WORDS = (uint64_t{1} << 20) / 8;
constexpr uintptr_t HUGE_PAGE = uintptr_t{1} << 21;

[[noreturn]] void fail(uint64_t words) {
  panic("out of memory for " + std::to_string(words) + " words: " + std::strerror(errno));
}

}  // namespace

uint64_t* allocate(uint64_t words) {
  // Keeps the byte count words * 8 from overflowing.
  if (words > UINT64_MAX / 8) fail(words);
  if (words < MAPPED_WORDS) {
    auto* buffer = new (std::nothrow) uint64_t[words];
    if (buffer == nullptr) fail(words);
    return buffer;
  }
  void* mapping = mmap(nullptr, words * 8, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) fail(words);
  advise_huge_pages(mapping, words * 8);
  return static_cast<uint64_t*>(mapping);
}

void release(uint64_t* buffer, uint64_t words) {
  if (buffer == nullptr) return;
  // The count must be the one given to allocate, since it alone picks delete[] or munmap.
  if (words < MAPPED_WORDS) {
    delete[] buffer;
    return;
  }
  munmap(buffer, words * 8);
}

void advise_huge_pages(void* memory, uint64_t bytes) {
  const auto start = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t first = huge_page_above(start);
  // Only whole 2 MiB pages inside the range are advised: 0x400000 bytes from 0x1000 covers
  // 0x200000 up to 0x400000.
  const uintptr_t last = huge_page_below(start + bytes);
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

uintptr_t huge_page_below(uintptr_t address) { return address & ~(HUGE_PAGE - 1); }
uintptr_t huge_page_above(uintptr_t address) { return huge_page_below(address + HUGE_PAGE - 1); }

}  // namespace vm::words
