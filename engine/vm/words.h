#pragma once
// Word buffers outside any NockStack (slabs, the lists of their walks, logs),
// from the process allocator. Buffers of a mebibyte and more are mapped on
// their own and advised onto huge pages: their first touch then faults once
// per 2 MiB instead of once per 4 KiB. Contents start undefined.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vm::words {

// Fatal when memory runs out.
uint64_t* allocate(uint64_t words);
// `words` as given to allocate.
void release(uint64_t* buffer, uint64_t words);
// Advises the whole 2 MiB pages inside `memory` onto huge pages, before their
// first touch. Only a hint.
void advise_huge_pages(void* memory, uint64_t bytes);
// `address` rounded down, or up, to the start of a 2 MiB page.
uintptr_t huge_page_below(uintptr_t address);
uintptr_t huge_page_above(uintptr_t address);

// push_back for the long lists of the slab walks: the vector doubles, and
// its new storage goes onto huge pages before it is touched.
template <class T>
void append(std::vector<T>& list, const T& value) {
  if (list.size() == list.capacity()) [[unlikely]] {
    const size_t capacity = std::max<size_t>(64, list.capacity() * 2);
    list.reserve(capacity);
    advise_huge_pages(list.data(), capacity * sizeof(T));
  }
  list.push_back(value);
}

}  // namespace vm::words
