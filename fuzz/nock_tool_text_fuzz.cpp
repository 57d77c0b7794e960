// nock-tool's noun text reader on arbitrary text. A noun read must print as
// text that reads back as the same noun.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "noun_text.h"
#include "vm/unifying_equality.h"

namespace {

vm::mem::NockStack& stack() {
  static vm::mem::NockStack shared(uint64_t{1} << 26, 0);
  return shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vm::mem::NockStack& s = stack();
  s.frame_push(0);
  const auto noun = nock_tool::parse_noun(s, text);
  if (noun) {
    std::string printed;
    // Nothing read from this text can print longer than a few times its size.
    if (!nock_tool::print_noun(printed, *noun, 64 * size + 64)) std::abort();
    auto again = nock_tool::parse_noun(s, printed);
    if (!again) std::abort();
    vm::noun::Noun first = *noun;
    if (!vm::unifying_equality::unifying_equality(s, &first, &*again)) std::abort();
  }
  s.frame_pop();
  return 0;
}
