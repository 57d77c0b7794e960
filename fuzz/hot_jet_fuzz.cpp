// The jets of the kernel's hot-jet list, the standard rows and then the
// prover's, on samples decoded from arbitrary bytes. Each runs as the
// interpreter runs it: called through its row with the core as subject, on a
// context whose stack running out ends the call as it ends an evaluation. A
// jet may give a product, fail or decline; a vm::Panic escaping it is a crash.
//
// Byte 0 picks the row. The bytes after it are a program that builds nouns on
// a stack, one operation a byte, the high nibble the operation and the low
// one, n, its argument:
//
//   0x0n  the atom n                    0x8_  the cell [below top]
//   0x1n  the atom n·256 + next byte    0x9n  the list of the top n items
//   0x2_  the atom of one word          0xAn  the map of the top n items
//   0x3n  a Felt: three words, then 1   0xBn  the tuple of the top n + 2 items
//         (n 0) or n                    0xCn  the item n below the top, again
//   0x4n  the atom of n + 2 words       0xDn  the list of n words
//   0x5n  a bpoly [len dat]             0xE_, 0xF_  the byte itself as an atom
//   0x6n  an fpoly [len dat]
//   0x7n  a mary [step [len dat]]
//
// A word is a byte below 0xF0 as it is, the eight bytes after 0xF0 (least
// significant first), or one of the edge values named by 0xF1 to 0xFF. A
// count n of 15 takes the next byte instead; lengths and steps are one byte;
// bytes past the end read as 0. The low bits of a polynomial's or a mary's n
// bend its form: 1 leaves out the top word, 2 claims one element (row) more
// than the data holds, 3 makes the data the atom 1; a mary whose bit 3 is set
// repeats its first row. A map orders its items by their heads' mugs (gor)
// and puts the middle one at each node.
//
// The subject is [battery [sample context]], the sample the top item, the
// context the one below it and the battery the next (0 for each missing).
// A subject of more than 2^16 nodes as a tree, or one holding a Nock 2 or 9
// formula, is not run: without those, Nock that a jet runs from its sample
// ends, and walks over the sample's tree stay short. Nor is Argon2 with
// large costs or long byte strings.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "prover_jets/form/poly.h"
#include "prover_jets/hot.h"
#include "prover_jets/jets/crypto_jets.h"
#include "vm/context.h"
#include "vm/jets/nock.h"
#include "vm/jets/sort.h"
#include "vm/jets/util.h"

namespace {

using vm::mem::NockStack;
using vm::noun::Cell;
using vm::noun::Noun;

// Small enough that a jet filling it fails fast.
constexpr uint64_t STACK_WORDS = uint64_t{1} << 21;
constexpr uint64_t MAX_NODES = uint64_t{1} << 16;
// Items pushed past this many are dropped.
constexpr size_t MAX_ITEMS = 1024;
constexpr uint64_t P = prover_jets::form::poly::P;
constexpr uint64_t BIT_63 = uint64_t{1} << 63;
// The words of 0xF1 to 0xFF: the prime and its neighbours, the edges of a
// direct atom, a word and a count, and powers of two near the bit limits.
constexpr uint64_t EDGE_WORDS[] = {
    P - 1,  P, P + 1,  ~uint64_t{0},  BIT_63 - 1,  BIT_63,  (uint64_t{1} << 32) - 1,
    uint64_t{1} << 32, (uint64_t{1} << 32) + 1,  uint64_t{1} << 31,  uint64_t{1} << 41,
    uint64_t{1} << 47, uint64_t{1} << 62,  uint64_t{1} << 16,  uint64_t{1} << 33};

// A noun the program built, with what decides whether the subject runs.
struct Item {
  Noun noun;
  uint64_t nodes;  // its size as a tree, held at MAX_NODES + 1 once past it
  bool calls;      // it may hold a Nock 2 or Nock 9 formula
};

// What could be a formula: a cell whose head is a cell or an opcode.
bool may_be_formula(Noun noun) {
  if (!noun.is_cell()) return false;
  const Noun head = noun.as_cell_unchecked().head();
  return head.is_cell() || (head.is_direct() && head.raw() <= 12);
}

// Whether [head tail] could be [2 b c] with formulas b and c, or [9 b c] with
// an axis b and a formula c: the only formulas that run a formula they
// compute.
bool may_be_call(Noun head, Noun tail) {
  if (!head.is_direct() || !tail.is_cell()) return false;
  const Cell args = tail.as_cell_unchecked();
  if (!may_be_formula(args.tail())) return false;
  if (head.raw() == 2) return may_be_formula(args.head());
  return head.raw() == 9 && args.head().is_atom();
}

class Program {
 public:
  Program(NockStack& stack, std::span<const uint8_t> bytes) : stack_(stack), bytes_(bytes) {}

  // The subject the program builds, or none when it must not run.
  std::optional<Noun> subject() {
    while (at_ < bytes_.size()) step();
    const Item sample = pop();
    const Item context = pop();
    const Item battery = pop();
    const Item subject = cell(battery, cell(sample, context));
    if (subject.nodes > MAX_NODES || subject.calls) return std::nullopt;
    return subject.noun;
  }

 private:
  void step() {
    const uint8_t op = byte();
    const uint8_t n = op & 15;
    switch (op >> 4) {
      case 0x0: return push(atom(n));
      case 0x1: return push(atom(uint64_t{n} << 8 | byte()));
      case 0x2: return push(atom(word()));
      case 0x3: return push(felt(n));
      case 0x4: return push(wide(n + 2));
      case 0x5: return push(poly(n, 1));
      case 0x6: return push(poly(n, 3));
      case 0x7: return push(mary(n));
      case 0x8: {
        const Item tail = pop();
        return push(cell(pop(), tail));
      }
      case 0x9: return push(list(pop_items(count(n))));
      case 0xA: return push(map(pop_items(count(n))));
      case 0xB: return push(tuple(pop_items(n + 2)));
      case 0xC: return push(n < items_.size() ? items_[items_.size() - 1 - n] : atom(0));
      case 0xD: return push(word_list(count(n)));
      default: return push(atom(op));
    }
  }

  uint8_t byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  uint64_t count(uint8_t n) { return n == 15 ? byte() : n; }

  uint64_t word() {
    const uint8_t first = byte();
    if (first < 0xF0) return first;
    if (first > 0xF0) return EDGE_WORDS[first - 0xF1];
    uint64_t value = 0;
    for (unsigned k = 0; k < 8; ++k) value |= uint64_t{byte()} << (8 * k);
    return value;
  }

  void push(const Item& item) {
    if (items_.size() < MAX_ITEMS) items_.push_back(item);
  }
  Item pop() {
    if (items_.empty()) return atom(0);
    const Item top = items_.back();
    items_.pop_back();
    return top;
  }
  // The top `count` items, the deepest first.
  std::vector<Item> pop_items(uint64_t count) {
    std::vector<Item> popped(count);
    for (uint64_t k = count; k-- > 0;) popped[k] = pop();
    return popped;
  }

  Item atom(uint64_t value) {
    return {vm::noun::Atom::new_from_u64(stack_, value).as_noun(), 1, false};
  }
  Item atom_of(std::span<const uint64_t> words) {
    if (words.empty()) return atom(0);
    auto [atom, data] = vm::noun::IndirectAtom::new_zeroed(stack_, words.size());
    std::copy(words.begin(), words.end(), data);
    return {atom.normalize_as_atom().as_noun(), 1, false};
  }
  std::vector<uint64_t> words(uint64_t count) {
    std::vector<uint64_t> out(count);
    for (uint64_t& w : out) w = word();
    return out;
  }
  Item felt(uint8_t top) {
    std::vector<uint64_t> w = words(3);
    w.push_back(top == 0 ? 1 : top);
    return atom_of(w);
  }
  Item wide(uint64_t count) { return atom_of(words(count)); }

  Item cell(const Item& head, const Item& tail) {
    return {Cell::new_(stack_, head.noun, tail.noun).as_noun(),
            std::min(head.nodes + tail.nodes + 1, MAX_NODES + 1),
            head.calls || tail.calls || may_be_call(head.noun, tail.noun)};
  }
  Item list(std::span<const Item> items) {
    Item out = atom(0);
    for (size_t k = items.size(); k-- > 0;) out = cell(items[k], out);
    return out;
  }
  Item tuple(std::span<const Item> items) {
    Item out = items.back();
    for (size_t k = items.size() - 1; k-- > 0;) out = cell(items[k], out);
    return out;
  }
  Item word_list(uint64_t count) {
    std::vector<Item> items;
    for (uint64_t k = 0; k < count; ++k) items.push_back(atom(word()));
    return list(items);
  }

  // [len dat] of len elements of `width` words.
  Item poly(uint8_t n, uint64_t width) {
    const uint64_t len = byte();
    return field_data(n, len, words(len * width));
  }
  // [step [len dat]].
  Item mary(uint8_t n) {
    const uint64_t step = byte();
    const uint64_t len = byte();
    if ((n & 8) == 0) return cell(atom(step), field_data(n, len, words(step * len)));
    const std::vector<uint64_t> row = words(step);
    std::vector<uint64_t> data;
    data.reserve(step * len);
    for (uint64_t r = 0; r < len; ++r) data.insert(data.end(), row.begin(), row.end());
    return cell(atom(step), field_data(n, len, std::move(data)));
  }
  // [len dat] of the data, bent by the low bits of n.
  Item field_data(uint8_t n, uint64_t len, std::vector<uint64_t> data) {
    switch (n & 3) {
      case 1:
        return cell(atom(len), atom_of(data));
      case 2:
        data.push_back(1);
        return cell(atom(len + 1), atom_of(data));
      case 3:
        return cell(atom(len), atom(1));
      default:
        data.push_back(1);
        return cell(atom(len), atom_of(data));
    }
  }

  // The items in mug order of their heads (of themselves when atoms), as a
  // balanced tree of nodes [item left right].
  Item map(std::vector<Item> items) {
    const auto key = [](const Item& item) {
      return item.noun.is_cell() ? item.noun.as_cell_unchecked().head() : item.noun;
    };
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
      return vm::jets::sort::util::gor(stack_, key(b), key(a)).raw() != 0;
    });
    // Ranges of items still to build, and the subtrees built, left before right.
    struct Range {
      size_t begin;
      size_t end;
      bool children_built;
    };
    std::vector<Range> work{{0, items.size(), false}};
    std::vector<Item> built;
    while (!work.empty()) {
      const Range range = work.back();
      work.pop_back();
      if (range.begin == range.end) {
        built.push_back(atom(0));
        continue;
      }
      const size_t middle = range.begin + (range.end - range.begin) / 2;
      if (!range.children_built) {
        work.push_back({range.begin, range.end, true});
        work.push_back({middle + 1, range.end, false});
        work.push_back({range.begin, middle, false});
        continue;
      }
      const Item right = built.back();
      built.pop_back();
      const Item left = built.back();
      built.pop_back();
      built.push_back(cell(items[middle], cell(left, right)));
    }
    return built.back();
  }

  NockStack& stack_;
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  std::vector<Item> items_;
};

// Argon2's memory and time costs are numbers in its door's sample, not sizes
// of it: past this product (KiB times passes) one call would take seconds and
// more memory than the fuzzer allows. Each cost is the word's low 32 bits.
constexpr uint64_t ARGON2_MAX_COST = 2048;
constexpr uint64_t ARGON2_MEMORY_AXIS = 990;
constexpr uint64_t ARGON2_TIME_AXIS = 1982;
// So are the lengths of its byte strings, which the jet copies to the heap
// zero-padded: past this total (as much as the stack holds) the copies alone
// could outgrow the fuzzer's memory limit. The axes are the len of message,
// salt, secret and associated data.
constexpr uint64_t ARGON2_MAX_BYTES = STACK_WORDS * 8;
constexpr uint64_t ARGON2_LENGTH_AXES[] = {24, 26, 7932, 7934};

uint64_t argon2_bytes(Noun subject) {
  uint64_t total = 0;
  for (const uint64_t axis : ARGON2_LENGTH_AXES) {
    const auto length = vm::jets::util::read<vm::jets::util::as::Word>(subject, {axis});
    if (length) total += std::min(std::get<0>(*length), ARGON2_MAX_BYTES + 1);
  }
  return total;
}

bool too_costly(vm::jets::Jet jet, Noun subject) {
  if (jet != prover_jets::jets::crypto_jets::argon2_jet) return false;
  if (argon2_bytes(subject) > ARGON2_MAX_BYTES) return true;
  const auto costs = vm::jets::util::read<vm::jets::util::as::Word, vm::jets::util::as::Word>(
      subject, {ARGON2_MEMORY_AXIS, ARGON2_TIME_AXIS});
  if (!costs) return false;
  const auto [memory, time] = *costs;
  return uint64_t{static_cast<uint32_t>(memory)} * static_cast<uint32_t>(time) > ARGON2_MAX_COST;
}

vm::interpreter::Context& shared_context() {
  static vm::interpreter::Context context(NockStack(STACK_WORDS, 0), nullptr);
  context.mook = vm::jets::nock::util::hela_mook;
  return context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<vm::jets::hot::HotEntry> rows = prover_jets::hot::kernel_hot_rows();
  if (size == 0) return 0;
  const vm::jets::Jet jet = rows[data[0] % rows.size()].jet;
  vm::interpreter::Context& context = shared_context();
  NockStack& stack = context.stack;
  const NockStack::Mark mark = stack.mark();
  const vm::interpreter::Snapshot snapshot(context);
  stack.frame_push(0);
  try {
    const auto subject = Program(stack, std::span(data + 1, size - 1)).subject();
    if (subject && !too_costly(jet, *subject)) static_cast<void>(jet(context, *subject));
  } catch (const vm::mem::OutOfMemory&) {
    // The call ends as an evaluation that runs out of space does.
  } catch (const vm::Panic& panic) {
    std::fprintf(stderr, "jet of row %zu: %s\n", data[0] % rows.size(), panic.what());
    std::abort();
  }
  stack.rewind(mark);
  snapshot.restore(context);
  return 0;
}
