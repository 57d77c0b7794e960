/*
 * Parses command-line arguments against a fixed table that ties each flag's name and kind to a
 * member of Flags. ParseFlags splits each argument into name and value and looks the name up with
 * Find. Set then converts the value by kind and writes it through the member pointer. FlagList
 * prints the same table sorted by name.
 */
#include "program/flags.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace client::program {
namespace {

// kCount: an integer that may not be negative.
enum class Kind { kText, kBool, kInt, kCount };

struct FlagSpec {
  std::string_view name;
  Kind kind;
  std::string_view usage;
  // The alternative held must match kind, because Set reads it with std::get, which throws
  // std::bad_variant_access on a mismatch.
  std::variant<std::string Flags::*, bool Flags::*, std::int64_t Flags::*> field;
};

// In the order of registration.
constexpr FlagSpec kFlags[] = {
    {"threads", Kind::kCount, "Number of threads", &Flags::threads},
    {"service", Kind::kText, "install, start, stop, uninstall services", &Flags::service},
    {"profile", Kind::kText, "Profiling server, host:port or :port (/debug/threads, /debug/memory)",
     &Flags::profile},
    {"config", Kind::kText, "Config file", &Flags::config},
    {"version", Kind::kBool, "Print miner version", &Flags::version},
    {"logPath", Kind::kText, "Log file path", &Flags::logPath},
    {"apiKey", Kind::kText, "Pool API Key", &Flags::apiKey},
    {"minerName", Kind::kText, "Miner device name", &Flags::minerName},
    {"url", Kind::kText, "Pool url or gantry url", &Flags::url},
    {"http", Kind::kText, "Miner status api, host:port or port, (curl http://host:port/summary)", &Flags::http},
};

const FlagSpec* Find(std::string_view name) {
  const auto* found = std::ranges::find(kFlags, name, &FlagSpec::name);
  return found == std::end(kFlags) ? nullptr : found;
}

std::expected<bool, std::string> ParseBool(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == no) return false;
  }
  return std::unexpected("parse error");
}

// A signed integer in decimal, or with a 0x, 0o, 0b or leading-0 base prefix.
std::expected<std::int64_t, std::string> ParseInt(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 1 && text[0] == '0') {
    // OR with 0x20 lowercases a letter, so "0X1F" and "0x1F" both pick base 16 and give 31.
    const char marker = static_cast<char>(text[1] | 0x20);
    // A leading 0 followed by anything but x, o or b means octal with only the 0 stripped. Both
    // "017" and "0o17" give 15, and "09" fails because 9 is not an octal digit.
    base = marker == 'x' ? 16 : marker == 'o' ? 8 : marker == 'b' ? 2 : 8;
    text.remove_prefix(base == 8 && marker != 'o' ? 1 : 2);
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // The end check comes first, so text with stray characters is a parse error even when its digits
  // overflow. A sign or prefix with nothing after it leaves text empty.
  if (text.empty() || end != text.data() + text.size() ||
      (error != std::errc() && error != std::errc::result_out_of_range)) {
    return std::unexpected("parse error");
  }
  // A negative value may reach 2^63 and a positive one 2^63 - 1. So "-9223372036854775808" passes,
  // and 0 - magnitude wraps to the bit pattern of the int64 minimum.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  if (error == std::errc::result_out_of_range || magnitude > limit) return std::unexpected("value out of range");
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::expected<void, std::string> Set(Flags& flags, const FlagSpec& flag, std::string_view value) {
  switch (flag.kind) {
    case Kind::kText:
      flags.*std::get<std::string Flags::*>(flag.field) = std::string(value);
      return {};
    case Kind::kBool: {
      const auto parsed = ParseBool(value);
      if (!parsed) return std::unexpected("invalid boolean value \"" + std::string(value) + "\" for -" + std::string(flag.name) + ": " + parsed.error());
      flags.*std::get<bool Flags::*>(flag.field) = *parsed;
      return {};
    }
    case Kind::kInt:
    case Kind::kCount: {
      auto parsed = ParseInt(value);
      // "-threads=-1" parses as an integer and is then refused as out of range.
      if (parsed && *parsed < 0 && flag.kind == Kind::kCount) parsed = std::unexpected("value out of range");
      if (!parsed) return std::unexpected("invalid value \"" + std::string(value) + "\" for flag -" + std::string(flag.name) + ": " + parsed.error());
      flags.*std::get<std::int64_t Flags::*>(flag.field) = *parsed;
      return {};
    }
  }
  return {};
}

}  // namespace

std::expected<Flags, ParseStop> ParseFlags(std::span<const std::string_view> arguments) {
  Flags flags;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    // Parsing ends without error at a lone "-" or at the first argument that doesn't start with a
    // dash, and every argument from there on is ignored.
    if (argument.size() < 2 || argument[0] != '-') break;
    const std::size_t dashes = argument[1] == '-' ? 2 : 1;
    if (argument == "--") break;
    std::string_view name = argument.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return std::unexpected(ParseStop{.error = "bad flag syntax: " + std::string(argument)});
    }
    std::string_view value;
    const std::size_t equals = name.find('=');
    const bool hasValue = equals != std::string_view::npos;
    if (hasValue) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const FlagSpec* flag = Find(name);
    if (flag == nullptr) {
      // -h and -help are recognized only because no defined flag has either name.
      if (name == "h" || name == "help") return std::unexpected(ParseStop{.help = true, .error = {}});
      return std::unexpected(ParseStop{.error = "flag provided but not defined: -" + std::string(name)});
    }
    // A boolean never consumes the next argument: "-version false" sets version to true and then
    // stops at "false"; "-version=false" is needed to set it false.
    if (!hasValue && flag->kind == Kind::kBool) {
      value = "true";
    } else if (!hasValue) {
      if (i + 1 == arguments.size()) {
        return std::unexpected(ParseStop{.error = "flag needs an argument: -" + std::string(name)});
      }
      // The next argument is taken as the value even when it starts with a dash, so "-config -x"
      // sets config to "-x".
      value = arguments[++i];
    }
    // A repeated flag is set again, so its last occurrence wins.
    if (auto set = Set(flags, *flag, value); !set) return std::unexpected(ParseStop{.error = set.error()});
  }
  return flags;
}

int RefuseWithFlagList(std::string_view program, const std::string& error) {
  std::fprintf(stderr, "%s\n", error.c_str());
  std::fputs(FlagList(program).c_str(), stderr);
  return 2;
}

std::string FlagList(std::string_view program) {
  std::vector<const FlagSpec*> sorted;
  for (const FlagSpec& flag : kFlags) sorted.push_back(&flag);
  std::ranges::sort(sorted, {}, &FlagSpec::name);
  std::string list = "Usage of " + std::string(program) + ":\n";
  for (const FlagSpec* flag : sorted) {
    // kInt and kCount both show as int, and a boolean shows no type.
    const std::string_view type = flag->kind == Kind::kText ? " string" : flag->kind == Kind::kBool ? "" : " int";
    list += "  -" + std::string(flag->name) + std::string(type) + "\n    \t" + std::string(flag->usage);
    // config is the only field of Flags whose default differs from its zero value.
    if (flag->name == "config") list += " (default \"config.yaml\")";
    list += '\n';
  }
  return list;
}

}  // namespace client::program
