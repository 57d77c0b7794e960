/*
 * Implements the shared jet helpers. Bit reads and writes at any bit offset over word spans are
 * the base of chop's block copy. Block counts are converted to bit and word counts, checked
 * against MAX_BITS. slot is the axis walk that read uses for every sample part. has_room and
 * scratch check and hand out space in the current stack frame, and slam builds a core from a gate
 * and a sample and runs it in the interpreter.
 */
#include "vm/jets/util.h"

#include <algorithm>
#include <string>

#include "vm/interpreter.h"
#include "vm/log.h"
#include "vm/panic.h"

namespace vm::jets::util {
namespace {

using noun::Atom;
using noun::Cell;
using noun::D;
using noun::Noun;

// Writes the low `count` bits of `value` at bit `position`, crossing a word boundary when needed.
// `value` is not masked, so it must have no bits above `count`.
void write_bits(std::span<uint64_t> words, uint64_t position, uint64_t count, uint64_t value) {
  const uint64_t index = position >> 6;
  const uint64_t offset = position & 63;
  // Shifting by 64 is undefined, so a full word gets its mask directly.
  const uint64_t mask = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
  words[index] = (words[index] & ~(mask << offset)) | (value << offset);
  // Example: position 60, count 8 puts the low 4 bits in word 0 and, shifted right by 4, the high
  // 4 bits in word 1. An offset of 0 never spills, and skipping it also avoids a shift by 64.
  if (offset != 0 && offset + count > 64) {
    const uint64_t shift = 64 - offset;
    words[index + 1] = (words[index + 1] & ~(mask >> shift)) | (value >> shift);
  }
}

}  // namespace

uint64_t read_bits(std::span<const uint64_t> words, uint64_t position, uint64_t count) {
  const uint64_t index = position >> 6;
  const uint64_t offset = position & 63;
  uint64_t value = words[index] >> offset;
  // The high part comes from the next word only if there is one, so bits past the end read as 0.
  if (offset != 0 && index + 1 < words.size()) value |= words[index + 1] << (64 - offset);
  return count == 64 ? value : value & ((uint64_t{1} << count) - 1);
}

std::optional<uint64_t> block_bits(uint64_t count, uint64_t bloq) {
  // Comparing count with MAX_BITS >> bloq keeps the shift within the limit: for bloq 3, counts up
  // to 2^44 − 1 pass.
  if (bloq >= 64 || count > (MAX_BITS >> bloq)) return std::nullopt;
  return count << bloq;
}

std::expected<uint64_t, JetErr> bite_to_word(uint64_t bloq, uint64_t step) {
  const auto bits = block_bits(step, bloq & 63);
  // The round-up below must stay within the limit too.
  if (!bits || *bits > MAX_BITS - 63) return std::unexpected(BAIL_FAIL);
  // Example: 3 blocks of bloq 5 are 96 bits, which is 2 words.
  return (*bits + 63) / 64;
}

JetResult slot(Noun noun, uint64_t axis) {
  if (axis == 0) return std::unexpected(BAIL_EXIT);
  // The walk starts at the bit just below the top bit and moves down: 1 takes the tail, 0 the
  // head. Axis 6 (110) takes the tail, then the head. Axis 1 runs no step and gives the noun
  // itself.
  for (int bit = 62 - std::countl_zero(axis); bit >= 0; --bit) {
    if (!noun.is_cell()) return std::unexpected(BAIL_EXIT);
    const Cell cell = noun.as_cell_unchecked();
    noun = (axis >> bit) & 1 ? cell.tail() : cell.head();
  }
  return noun;
}

std::unexpected<JetErr> exit_with(std::string_view target, std::string_view message) {
  log::emit(log::Level::Debug, target, message);
  return std::unexpected(BAIL_EXIT);
}

std::expected<uint64_t, JetErr> direct_value(Atom atom) {
  // An indirect atom gives BAIL_FAIL here, not the BAIL_EXIT of as::Direct.
  if (!atom.is_direct()) return std::unexpected(BAIL_FAIL);
  return atom.as_noun().raw();
}

uint64_t byte_length(const Atom& atom) {
  const auto top = atom.as_bitslice().highest_one();
  // Example: a highest one at bit 8 gives 2 bytes; zero gives 0.
  return top ? *top / 8 + 1 : 0;
}

std::span<const uint8_t> significant_bytes(const Atom& atom) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(atom.as_bitslice().words().data());
  return {bytes, byte_length(atom)};
}

bool has_room(const mem::NockStack& stack, uint64_t words) {
  // No room is reported while the frame is in its cleanup phase.
  if (stack.pc()) return false;
  // The free gap lies between the stack and the allocations. In a west frame the allocations sit
  // above the stack; in an east frame they sit below it.
  const uint64_t free = stack.is_west() ? stack.alloc_offset() - stack.stack_offset()
                                        : stack.stack_offset() - stack.alloc_offset();
  return words <= free;
}

std::span<uint8_t> scratch(mem::NockStack& stack, uint64_t bytes) {
  return {reinterpret_cast<uint8_t*>(stack.raw_alloc(words_for(bytes))), bytes};
}

std::expected<void, JetErr> chop(uint64_t bloq, uint64_t from, uint64_t step, uint64_t to,
                                 bitslice::BitSliceMut destination, bitslice::BitSlice source) {
  bloq &= 63;
  const auto from_bits = block_bits(from, bloq);
  const auto to_bits = from_bits ? block_bits(to, bloq) : std::nullopt;
  const auto step_bits = to_bits ? block_bits(step, bloq) : std::nullopt;
  // Each conversion runs only if the one before it succeeded, so a missing step_bits covers all
  // three. The end of the read must also stay within the limit.
  if (!step_bits || *from_bits + *step_bits > MAX_BITS) return std::unexpected(BAIL_FAIL);
  // A start at or past the source's end copies nothing and succeeds.
  if (*from_bits >= source.size()) return {};
  // The count is clipped at the source's end: from bit 96 of a 100-bit source with step 8, 4 bits
  // are copied.
  const uint64_t count = std::min(*step_bits, source.size() - *from_bits);
  if (*to_bits + count > destination.size()) {
    panic("chop: destination of " + std::to_string(destination.size()) + " bits is too short for " +
          std::to_string(count) + " bits at bit " + std::to_string(*to_bits));
  }
  // Copies 64 bits at a time; the last chunk may be shorter.
  for (uint64_t done = 0; done < count; done += 64) {
    const uint64_t chunk = std::min<uint64_t>(64, count - done);
    write_bits(destination.words(), *to_bits + done, chunk,
               read_bits(source.words(), *from_bits + done, chunk));
  }
  return {};
}

JetResult slam(interpreter::Context& context, Noun gate, Noun sample) {
  if (!gate.is_cell()) return std::unexpected(BAIL_EXIT);
  const Cell gate_cell = gate.as_cell_unchecked();
  // The gate's tail must be a cell [sample context]; its old sample is dropped.
  if (!gate_cell.tail().is_cell()) return std::unexpected(BAIL_EXIT);
  const Noun gate_context = gate_cell.tail().as_cell_unchecked().tail();
  auto& stack = context.stack;
  const Noun core = Cell::new_tuple(stack, {gate_cell.head(), sample, gate_context});
  // [9 2 0 1] runs arm 2 of the core found at axis 1, which is the core itself.
  const Noun formula = Cell::new_tuple(stack, {D(9), D(2), D(0), D(1)});
  auto product = interpreter::interpret(context, core, formula);
  // An interpreter error becomes a Fail that carries it.
  if (!product) return std::unexpected(JetErr::fail(product.error()));
  return *product;
}

}  // namespace vm::jets::util
