#pragma once
// The command-line flags, parsed the way Go's flag package does: "-name value",
// "-name=value" and the same with two dashes; a boolean alone means true;
// parsing stops at "--" or at the first argument that is not a flag.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace client::program {

struct Flags {
  std::int64_t threads = 0;  // never negative
  std::string service;
  std::string profile;
  std::string config = "config.yaml";
  bool version = false;
  std::string logPath;
  std::string apiKey;
  std::string minerName;
  std::string url;
  std::string http;
};

// Why parsing ended without flags: help was asked for (exit status 0), or
// the error text (exit status 2). Either way the flag list follows.
struct ParseStop {
  bool help = false;
  std::string error;
};

// Parses the arguments after the program's name.
std::expected<Flags, ParseStop> ParseFlags(std::span<const std::string_view> arguments);

// "Usage of <program>:" and every flag, by name, with its type, usage text and
// a default other than the zero value.
std::string FlagList(std::string_view program);

// Prints the error and the flag list on standard error, and gives the exit
// status 2: for a bad flag and for a setting no miner runs with.
int RefuseWithFlagList(std::string_view program, const std::string& error);

}  // namespace client::program
