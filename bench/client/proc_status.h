#pragma once
// What a benchmark reads of a process from /proc.

#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace bench_support {

inline constexpr double kMiB = 1 << 20;

// A field of /proc/<process>/status, the process "self" or a pid: a count
// ("Threads") as it stands, a size ("VmRSS", "VmHWM", given in kB) in bytes;
// none when the process or the field is not there.
inline std::optional<double> StatusField(std::string_view field, const std::string& process = "self") {
  std::ifstream status("/proc/" + process + "/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with(field) || !line.substr(field.size()).starts_with(':')) continue;
    const double value = std::stod(line.substr(field.size() + 1));
    return line.ends_with(" kB") ? value * 1024 : value;
  }
  return std::nullopt;
}

}  // namespace bench_support
