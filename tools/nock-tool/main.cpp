// nock-tool: a developer's tool for nouns written as text.
//
//   nock-tool jam [--raw] NOUN     jam bytes as lower-case hex, first byte first
//                                  (--raw: the bytes themselves)
//   nock-tool cue HEX              the noun a jam encodes
//   nock-tool cue --raw FILE       the same, from a file of raw jam bytes
//   nock-tool mug NOUN             the mug as 0x and lower-case hex
//   nock-tool eval SUBJECT FORMULA the product of the formula on the subject
//   nock-tool jet NAMES SUBJECT    the product of a standard or prover jet on the
//                                  subject, or punt; NAMES as in "shax", "siva en"
//
// An argument given as "-" is read from standard input. Exit status: 0 on
// success, 1 for a failed evaluation or a malformed jam, 2 for malformed text
// or usage.

#include <charconv>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet_command.h"
#include "noun_text.h"
#include "vm/interpreter.h"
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

constexpr std::string_view USAGE =
    "usage: nock-tool jam [--raw] NOUN\n"
    "       nock-tool cue HEX | nock-tool cue --raw FILE\n"
    "       nock-tool mug NOUN\n"
    "       nock-tool eval SUBJECT FORMULA\n"
    "       nock-tool jet NAMES SUBJECT\n"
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

Outcome<void> eval(Arguments& args) {
  if (args.size() != 3) return usage_error("eval takes a subject and a formula");
  vm::interpreter::Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  context.mook = vm::jets::nock::util::hela_mook;
  const auto subject = noun_argument(context.stack, args, 1);
  if (!subject) return std::unexpected(subject.error());
  const auto formula = noun_argument(context.stack, args, 2);
  if (!formula) return std::unexpected(formula.error());
  const auto product = vm::interpreter::interpret(context, *subject, *formula);
  if (!product) return std::unexpected(Exit{EXIT_FAILED, debug_string(product.error())});
  std::string text;
  nock_tool::print_noun(text, *product);
  write_line(std::move(text));
  return {};
}

// The atom's bytes, least significant first, without high zero bytes.
std::span<const uint8_t> significant_bytes(const vm::noun::Atom& atom) {
  const auto words = atom.as_bitslice().words();
  return {reinterpret_cast<const uint8_t*>(words.data()), vm::mug::met3_usize(atom)};
}

// Raw bytes of a file, or of standard input for "-".
Outcome<std::string> bytes_argument(Arguments& args, size_t index) {
  if (args.name(index) == "-") return args.text(index);
  std::ifstream file(std::string(args.name(index)), std::ios::binary);
  if (!file) return malformed("cannot read " + std::string(args.name(index)));
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Hex text, first byte first, blanks around it ignored.
Outcome<std::vector<uint8_t>> hex_bytes(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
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
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const uint8_t byte : bytes) {
    text += HEX[byte >> 4];
    text += HEX[byte & 15];
  }
  write_line(std::move(text));
  return {};
}

Outcome<void> cue(Arguments& args) {
  const bool raw = args.size() == 3 && args.name(1) == "--raw";
  if (args.size() != (raw ? 3u : 2u)) return usage_error(raw ? "cue --raw takes one file" : "cue takes one hex string");
  std::vector<uint8_t> bytes;
  if (raw) {
    auto data = bytes_argument(args, 2);
    if (!data) return std::unexpected(data.error());
    bytes.assign(data->begin(), data->end());
  } else {
    auto text = args.text(1);
    if (!text) return std::unexpected(text.error());
    auto decoded = hex_bytes(*text);
    if (!decoded) return std::unexpected(decoded.error());
    bytes = std::move(*decoded);
  }
  vm::mem::NockStack stack(STACK_WORDS, 0);
  const auto jammed = vm::noun::Atom::from_le_bytes(stack, bytes);
  const auto noun = vm::serialization::cue(stack, jammed);
  if (!noun) return std::unexpected(Exit{EXIT_FAILED, "malformed jam: " + debug_string(noun.error())});
  std::string text;
  nock_tool::print_noun(text, *noun);
  write_line(std::move(text));
  return {};
}

Outcome<void> jet(Arguments& args) {
  if (args.size() != 3) return usage_error("jet takes arm names and a subject");
  const auto found = nock_tool::find_jet(args.name(1));
  if (!found) return usage_error("no jet named '" + std::string(args.name(1)) + "'");
  vm::interpreter::Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  context.mook = vm::jets::nock::util::hela_mook;
  const auto subject = noun_argument(context.stack, args, 2);
  if (!subject) return std::unexpected(subject.error());
  auto report = nock_tool::call_jet(context, *found, *subject);
  if (report.failed) return std::unexpected(Exit{EXIT_FAILED, std::move(report.text)});
  write_line(std::move(report.text));
  return {};
}

Outcome<void> run(Arguments& args) {
  if (args.size() == 0) return usage_error("no command given");
  const std::string_view command = args.name(0);
  if (command == "jam") return jam(args);
  if (command == "cue") return cue(args);
  if (command == "mug") return mug(args);
  if (command == "eval") return eval(args);
  if (command == "jet") return jet(args);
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
