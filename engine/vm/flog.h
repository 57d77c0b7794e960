#pragma once
// Engine messages for the host's print hook: text formatted straight into a
// cord on the NockStack.

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "vm/context.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::flog {

// A byte writer whose buffer is an indirect atom in the stack's top frame. As a
// stream buffer it takes the output of `std::ostream out(&writer)`. A write
// always takes all its bytes: when they do not fit, the capacity doubles until
// they do and the bytes so far move to a new atom.
class NockWriter : public std::streambuf {
 public:
  static constexpr uint64_t INITIAL_CAPACITY = 256;

  explicit NockWriter(mem::NockStack& stack);
  void write(std::string_view bytes);
  uint64_t size() const { return length_; }
  uint64_t capacity() const { return capacity_; }
  // The bytes written as a cord in normal form. The writer is spent.
  noun::Atom finish();

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;

 private:
  struct Buffer {
    noun::IndirectAtom atom;
    uint8_t* bytes;
  };
  static Buffer new_buffer(mem::NockStack& stack, uint64_t capacity);
  NockWriter(mem::NockStack& stack, Buffer buffer);

  mem::NockStack* stack_;
  noun::IndirectAtom atom_;
  uint8_t* bytes_;
  uint64_t capacity_;
  uint64_t length_ = 0;
};

// Streams the parts into a cord on the context's stack and hands it to the
// print hook's flog. A context without a print hook prints nothing, and then
// nothing is formatted either.
template <class... Parts>
void flog(interpreter::Context& context, const Parts&... parts) {
  if (!context.slogger) return;
  NockWriter writer(context.stack);
  std::ostream out(&writer);
  (out << ... << parts);
  context.slogger->flog(context.stack, writer.finish());
}

}  // namespace vm::flog
