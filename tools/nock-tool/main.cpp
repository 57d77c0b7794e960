// nock-tool: a developer's tool for nouns written as text.
//
//   nock-tool jam [--raw] NOUN     jam bytes as lower-case hex, first byte first
//                                  (--raw: the bytes themselves)
//   nock-tool cue [--stat] HEX     the noun a jam encodes, given as its bytes in
//                                  hex as jam prints them, first byte first, or
//                                  as an atom written 0x... as in a noun (--stat:
//                                  its mug, the jam's size and its distinct cells
//                                  and atoms)
//   nock-tool cue [--stat] --raw FILE
//                                  the same, from a file of raw jam bytes
//   nock-tool mug NOUN             the mug as 0x and lower-case hex
//   nock-tool eval [--no-jets] SUBJECT FORMULA
//                                  the product of the formula on the subject,
//                                  run as a kernel is: with the standard and
//                                  prover jets (--no-jets: pure Nock), %slog
//                                  output on standard error
//   nock-tool jet NAMES SUBJECT    the product of a standard or prover jet on the
//                                  subject, or punt; NAMES as in "shax", "siva en";
//                                  the subject is the gate's whole core, [BATTERY
//                                  SAMPLE CONTEXT], as in: jet dec '[0 5 0]'
//
// Before the command, --max-output=BYTES sets the longest noun text a command
// prints (64 MiB by default): a shared noun's text can be far larger than its
// memory. An argument given as "-" is read from standard input. Exit status: 0
// on success, 1 for a failed evaluation, a malformed jam or output over the
// limit, 2 for malformed text, wrong usage or a file that cannot be read.

#include <charconv>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "jet_command.h"
#include "noun_stats.h"
#include "noun_text.h"
#include "prover_jets/hot.h"
#include "stderr_slogger.h"
#include "vm/hex.h"
#include "vm/interpreter.h"
#include "vm/jets/hot.h"
#include "vm/jets/nock.h"
#include "vm/mem.h"
#include "vm/mug.h"
#include "vm/panic.h"
#include "vm/serialization.h"

namespace {

using vm::noun::Noun;

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// 2^30 words (8 GiB) of address space; only what is touched costs memory.
constexpr uint64_t STACK_WORDS = uint64_t{1} << 30;

constexpr uint64_t DEFAULT_MAX_OUTPUT = uint64_t{64} << 20;

constexpr std::string_view USAGE =
    "usage: nock-tool [--max-output=BYTES] COMMAND\n"
    "  jam [--raw] NOUN\n"
    "  cue [--stat] HEX | cue [--stat] 0xATOM | cue [--stat] --raw FILE\n"
    "  mug NOUN\n"
    "  eval [--no-jets] SUBJECT FORMULA\n"
    "  jet NAMES SUBJECT   (SUBJECT: the gate's core, [BATTERY SAMPLE CONTEXT])\n"
    "An argument given as - is read from standard input.\n";

// A failure that ends the command with a message and an exit status.
struct Exit {
  int status;
  std::string message;
};

template <class T>
using Outcome = std::expected<T, Exit>;

std::unexpected<Exit> usage_error(std::string message) {
  return std::unexpected(Exit{EXIT_USAGE, std::move(message) + "\n" + std::string(USAGE)});
}

std::unexpected<Exit> malformed(std::string message) {
  return std::unexpected(Exit{EXIT_USAGE, std::move(message)});
}

// Arguments, with standard input read at most once.
class Arguments {
 public:
  Arguments(int argc, char** argv) : values_(argv + 1, argv + argc) {}

  size_t size() const { return values_.size(); }
  std::string_view name(size_t index) const { return values_[index]; }
  // Whether the argument at `index` is `flag`; if so it is taken out.
  bool take_flag(size_t index, std::string_view flag) {
    if (index >= values_.size() || values_[index] != flag) return false;
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
  }
  // The value of a leading --max-output=BYTES, taken out; the default without.
  Outcome<uint64_t> take_max_output() {
    constexpr std::string_view flag = "--max-output=";
    if (values_.empty() || !values_[0].starts_with(flag)) return DEFAULT_MAX_OUTPUT;
    const std::string_view text = std::string_view(values_[0]).substr(flag.size());
    uint64_t bytes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (error != std::errc() || end != text.data() + text.size()) {
      return usage_error("--max-output takes a number of bytes");
    }
    values_.erase(values_.begin());
    return bytes;
  }
  // The argument's text, or standard input for "-".
  Outcome<std::string> text(size_t index) {
    if (values_[index] != "-") return values_[index];
    if (stdin_read_) return usage_error("standard input can be given only once");
    stdin_read_ = true;
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }

 private:
  std::vector<std::string> values_;
  bool stdin_read_ = false;
};

Outcome<Noun> noun_argument(vm::mem::NockStack& stack, Arguments& args, size_t index) {
  auto text = args.text(index);
  if (!text) return std::unexpected(text.error());
  auto noun = nock_tool::parse_noun(stack, *text);
  if (!noun) return malformed("malformed noun: " + noun.error());
  return *noun;
}

void write_line(std::string text) {
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
}

std::unexpected<Exit> too_long(uint64_t limit) {
  return std::unexpected(Exit{EXIT_FAILED, "nock-tool: output refused: longer than " + std::to_string(limit) +
                                               " bytes (--max-output=BYTES; cue --stat summarises a noun)"});
}

// The noun's text as a line, unless it is longer than `limit`.
Outcome<void> write_noun(Noun noun, uint64_t limit) {
  std::string text;
  if (!nock_tool::print_noun(text, noun, limit)) return too_long(limit);
  write_line(std::move(text));
  return {};
}

// A failure's text, as debug_string gives it, unless it is longer than `limit`.
Outcome<std::string> error_text(const vm::interpreter::Error& error, uint64_t limit) {
  std::string text(vm::interpreter::kind_name(error.kind()));
  text += '(';
  if (error.has_mote()) {
    std::ostringstream mote;
    mote << error.mote();
    text += mote.str() + ", ";
  }
  if (!nock_tool::print_noun(text, error.noun(), limit)) return too_long(limit);
  text += ')';
  return text;
}

Outcome<void> mug(Arguments& args) {
  if (args.size() != 2) return usage_error("mug takes one noun");
  vm::mem::NockStack stack(STACK_WORDS, 0);
  const auto noun = noun_argument(stack, args, 1);
  if (!noun) return std::unexpected(noun.error());
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", vm::mug::mug_u32(stack, *noun));
  write_line(text);
  return {};
}

Outcome<void> eval(Arguments& args, uint64_t limit) {
  const bool jets = !args.take_flag(1, "--no-jets");
  if (args.size() != 3) return usage_error("eval takes a subject and a formula");
  // As the engine makes a context for a kernel: the standard and prover hot
  // tables, so that %fast registrations reach jets, a print hook and the
  // crash-trace renderer.
  vm::interpreter::Context context(vm::mem::NockStack(STACK_WORDS, 0),
                                   std::make_unique<nock_tool::StderrSlogger>(limit));
  context.mook = vm::jets::nock::util::hela_mook;
  if (jets) context.hot = vm::jets::hot::Hot::init(context.stack, prover_jets::hot::kernel_hot_rows());
  const auto subject = noun_argument(context.stack, args, 1);
  if (!subject) return std::unexpected(subject.error());
  const auto formula = noun_argument(context.stack, args, 2);
  if (!formula) return std::unexpected(formula.error());
  const auto product = vm::interpreter::interpret(context, *subject, *formula);
  if (!product) {
    auto text = error_text(product.error(), limit);
    if (!text) return std::unexpected(text.error());
    return std::unexpected(Exit{EXIT_FAILED, std::move(*text)});
  }
  return write_noun(*product, limit);
}

// The atom's bytes, least significant first, without high zero bytes.
std::span<const uint8_t> significant_bytes(const vm::noun::Atom& atom) {
  const auto words = atom.as_bitslice().words();
  return {reinterpret_cast<const uint8_t*>(words.data()), vm::mug::met3_usize(atom)};
}

// Raw bytes of a file, or of standard input for "-". A file that cannot be
// opened or read through (a directory, say) is named with the reason.
Outcome<std::string> bytes_argument(Arguments& args, size_t index) {
  if (args.name(index) == "-") return args.text(index);
  const std::string path(args.name(index));
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  std::string bytes;
  if (file) {
    char chunk[1 << 16];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) bytes.append(chunk, got);
    if (!std::ferror(file.get())) return bytes;
  }
  return malformed("cannot read " + path + ": " + std::strerror(errno));
}

std::span<const uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Hex text, first byte first.
Outcome<std::vector<uint8_t>> hex_bytes(std::string_view text) {
  if (text.size() % 2 != 0) return malformed("malformed hex: odd number of digits");
  std::vector<uint8_t> bytes(text.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto [end, error] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, bytes[i], 16);
    if (error != std::errc() || end != text.data() + 2 * i + 2) {
      return malformed("malformed hex at digit " + std::to_string(2 * i));
    }
  }
  return bytes;
}

// The jam as an atom, from its bytes in hex, first byte first, as `jam`
// prints them, or from an atom written 0x... as in a noun, most significant
// digit first; blanks around either are ignored.
Outcome<vm::noun::Atom> jam_atom(vm::mem::NockStack& stack, std::string_view text) {
  text = trimmed(text);
  if (text.starts_with("0x")) {
    const auto noun = nock_tool::parse_noun(stack, text);
    if (!noun) return malformed(noun.error());
    return noun->as_atom_unchecked();  // text that opens with 0x and parses is one atom
  }
  const auto bytes = hex_bytes(text);
  if (!bytes) return std::unexpected(bytes.error());
  return vm::noun::Atom::from_le_bytes(stack, *bytes);
}

Outcome<void> jam(Arguments& args) {
  const bool raw = args.size() == 3 && args.name(1) == "--raw";
  if (args.size() != (raw ? 3u : 2u)) return usage_error("jam takes one noun");
  vm::mem::NockStack stack(STACK_WORDS, 0);
  const auto noun = noun_argument(stack, args, raw ? 2 : 1);
  if (!noun) return std::unexpected(noun.error());
  const vm::noun::Atom jammed = vm::serialization::jam(stack, *noun);
  const auto bytes = significant_bytes(jammed);
  if (raw) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return {};
  }
  write_line(vm::hex::encode(bytes));
  return {};
}

// The mug, the jam's size and the distinct cells and atoms, one per line.
void write_stats(vm::mem::NockStack& stack, Noun noun, uint64_t jam_bytes) {
  const nock_tool::NounStats stats = nock_tool::count_distinct(noun);
  char text[160];
  std::snprintf(text, sizeof text, "mug 0x%x\njam %llu bytes\ncells %llu distinct\natoms %llu distinct",
                vm::mug::mug_u32(stack, noun), static_cast<unsigned long long>(jam_bytes),
                static_cast<unsigned long long>(stats.distinct_cells),
                static_cast<unsigned long long>(stats.distinct_atoms));
  write_line(text);
}

Outcome<void> cue(Arguments& args, uint64_t limit) {
  const bool stat = args.take_flag(1, "--stat");
  const bool raw = args.take_flag(1, "--raw");
  if (args.size() != 2) return usage_error(raw ? "cue --raw takes one file" : "cue takes one hex string");
  vm::mem::NockStack stack(STACK_WORDS, 0);
  auto text = raw ? bytes_argument(args, 1) : args.text(1);
  if (!text) return std::unexpected(text.error());
  const Outcome<vm::noun::Atom> jammed =
      raw ? vm::noun::Atom::from_le_bytes(stack, as_bytes(*text)) : jam_atom(stack, *text);
  if (!jammed) return std::unexpected(jammed.error());
  const auto noun = vm::serialization::cue(stack, *jammed);
  if (!noun) return std::unexpected(Exit{EXIT_FAILED, "malformed jam: " + debug_string(noun.error())});
  if (stat) {
    write_stats(stack, *noun, vm::mug::met3_usize(*jammed));
    return {};
  }
  return write_noun(*noun, limit);
}

// A jet reads its arguments from the core of its gate, as the formula it
// stands for does: a subject without axis 6 has no sample to read.
constexpr std::string_view JET_SUBJECT_HINT =
    "\nnock-tool: a jet's subject is its gate's whole core, [BATTERY SAMPLE CONTEXT], with the sample at axis 6,"
    " as in: jet dec '[0 5 0]'";

bool has_sample(Noun subject) { return subject.is_cell() && subject.as_cell_unchecked().tail().is_cell(); }

Outcome<void> jet(Arguments& args, uint64_t limit) {
  if (args.size() != 3) return usage_error("jet takes arm names and a subject");
  const auto found = nock_tool::find_jet(args.name(1));
  if (!found) return usage_error("no jet named '" + std::string(args.name(1)) + "'");
  vm::interpreter::Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  context.mook = vm::jets::nock::util::hela_mook;
  const auto subject = noun_argument(context.stack, args, 2);
  if (!subject) return std::unexpected(subject.error());
  auto report = nock_tool::call_jet(context, *found, *subject, limit);
  if (!report) return too_long(limit);
  if (report->failed && !has_sample(*subject)) report->text += JET_SUBJECT_HINT;
  if (report->failed) return std::unexpected(Exit{EXIT_FAILED, std::move(report->text)});
  write_line(std::move(report->text));
  return {};
}

Outcome<void> run(Arguments& args) {
  const auto limit = args.take_max_output();
  if (!limit) return std::unexpected(limit.error());
  if (args.size() == 0) return usage_error("no command given");
  const std::string_view command = args.name(0);
  if (command == "jam") return jam(args);
  if (command == "cue") return cue(args, *limit);
  if (command == "mug") return mug(args);
  if (command == "eval") return eval(args, *limit);
  if (command == "jet") return jet(args, *limit);
  return usage_error("unknown command '" + std::string(command) + "'");
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args(argc, argv);
  try {
    const auto done = run(args);
    if (done) return 0;
    std::fputs((done.error().message + "\n").c_str(), stderr);
    return done.error().status;
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "nock-tool: %s\n", fault.what());
    return EXIT_FAILED;
  }
}
