#pragma once
// Per-thread working memory of the polynomial routines. A large heap buffer
// that is freed after every call goes back to the operating system and must be
// faulted in again on the next one, so a call's cost would depend on what ran
// before it. Instead each thread keeps one region that grows to the largest
// demand it has seen and is reused by every later call on that thread; it is
// freed when the thread ends.
//
// Buffers are taken and given back in stack order (a Buffer is a scoped
// object). A demand that does not fit the region is met by a buffer of its
// own; once every buffer is back, the region grows to the peak seen, so the
// next call of the same shape fits, up to KEPT_WORDS: past that a thread
// would hold a large working set for good after a single large call, so the
// excess comes and goes with each call.

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace prover_jets::form::math::scratch {

// The most words a thread's region grows to (64 MiB).
constexpr size_t KEPT_WORDS = size_t{1} << 23;

// `words` uninitialised 64-byte-aligned words from the calling thread's
// scratch; give them back with release, latest first.
uint64_t* take(size_t words);
void release(uint64_t* words);

// n uninitialised elements of the thread's scratch, for the scope of the object.
template <class T>
class Buffer {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(uint64_t) == 0);

 public:
  explicit Buffer(size_t n) : words_(take(n * (sizeof(T) / sizeof(uint64_t)))), size_(n) {}
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { release(words_); }

  std::span<T> span() const { return {reinterpret_cast<T*>(words_), size_}; }

 private:
  uint64_t* words_;
  size_t size_;
};

}  // namespace prover_jets::form::math::scratch
