/*
 * Builds a byte buffer inside an indirect atom on the NockStack so that ostream output lands
 * there, growing by doubling into a fresh atom; finish turns the bytes into a normalized cord.
 */
#include "vm/flog.h"

#include <cstring>

namespace vm::flog {
NockWriter::Buffer NockWriter::new_buffer(mem::NockStack& stack, uint64_t capacity) {
  // The capacity is rounded up to whole words (10 bytes give 2 words); zeroing keeps the unused
  // high bytes 0 for normalization.
  auto [atom, words] = noun::IndirectAtom::new_zeroed(stack, (capacity + 7) / 8);
  return {atom, reinterpret_cast<uint8_t*>(words)};
}

NockWriter::NockWriter(mem::NockStack& stack)
    : NockWriter(stack, new_buffer(stack, INITIAL_CAPACITY)) {}

NockWriter::NockWriter(mem::NockStack& stack, Buffer buffer)
    : stack_(&stack), atom_(buffer.atom), bytes_(buffer.bytes), capacity_(INITIAL_CAPACITY) {}

void NockWriter::write(std::string_view bytes) {
  if (capacity_ - length_ < bytes.size()) {
    uint64_t capacity = capacity_;
    while (capacity - length_ < bytes.size()) capacity *= 2;
    const Buffer grown = new_buffer(*stack_, capacity);
    std::memcpy(grown.bytes, bytes_, length_);
    atom_ = grown.atom;
    bytes_ = grown.bytes;
    capacity_ = capacity;
  }
  std::memcpy(bytes_ + length_, bytes.data(), bytes.size());
  length_ += bytes.size();
}

noun::Atom NockWriter::finish() { return atom_.normalize_as_atom(); }

NockWriter::int_type NockWriter::overflow(int_type ch) {
  // EOF carries no byte, so nothing is written and not_eof reports success.
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  const char byte = traits_type::to_char_type(ch);
  write(std::string_view(&byte, 1));
  return ch;
}

std::streamsize NockWriter::xsputn(const char* bytes, std::streamsize count) {
  write(std::string_view(bytes, static_cast<size_t>(count)));
  return count;
}

}  // namespace vm::flog
