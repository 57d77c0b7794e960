#include "ffi/cgroup.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace ffi::cgroup {

namespace {

namespace fs = std::filesystem;

// Where a hierarchy is mounted: the mount point and the group path that the
// mount's root stands for.
struct Mount {
  std::string point;
  std::string root;
};

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool contains(const std::vector<std::string_view>& items, std::string_view item) {
  for (const auto candidate : items) {
    if (candidate == item) return true;
  }
  return false;
}

fs::path below(const fs::path& root, std::string_view absolute) {
  return root / fs::path(absolute).relative_path();
}

std::optional<int64_t> parse_integer(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

// The group path of the cpu controller: version 2's "0::/path" or a version 1
// line whose controller list names cpu.
std::optional<std::string> group_path(const fs::path& root, bool version2) {
  std::ifstream file(below(root, "/proc/self/cgroup"));
  for (std::string line; std::getline(file, line);) {
    const auto fields = split(line, ':');
    if (fields.size() < 3) continue;
    const bool matches = version2 ? fields[0] == "0" && fields[1].empty() : contains(split(fields[1], ','), "cpu");
    if (matches) return std::string(line.substr(fields[0].size() + fields[1].size() + 2));
  }
  return std::nullopt;
}

// The mount of the version 2 hierarchy, or of the version 1 hierarchy that
// carries the cpu controller. A mountinfo line reads
//   id parent major:minor root point options [optional...] - type source super-options
std::optional<Mount> find_mount(const fs::path& root, bool version2) {
  std::ifstream file(below(root, "/proc/self/mountinfo"));
  for (std::string line; std::getline(file, line);) {
    const auto fields = split(line, ' ');
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (fields.size() < 5 || dash + 3 >= fields.size()) continue;
    const std::string_view type = fields[dash + 1];
    const bool matches = version2 ? type == "cgroup2" : type == "cgroup" && contains(split(fields[dash + 3], ','), "cpu");
    if (matches) return Mount{std::string(fields[4]), std::string(fields[3])};
  }
  return std::nullopt;
}

// The group's directory: the mount point joined with the group path relative
// to the mount's root.
std::optional<fs::path> group_directory(const fs::path& root, bool version2) {
  const auto mount = find_mount(root, version2);
  const auto path = group_path(root, version2);
  if (!mount || !path) return std::nullopt;
  std::string_view relative = *path;
  if (mount->root != "/" && relative.starts_with(mount->root)) relative.remove_prefix(mount->root.size());
  return below(root, mount->point) / fs::path(relative).relative_path();
}

std::optional<uint64_t> rounded_up_ratio(std::optional<int64_t> quota, std::optional<int64_t> period) {
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  const auto q = static_cast<uint64_t>(*quota);
  const auto p = static_cast<uint64_t>(*period);
  return q / p + (q % p != 0 ? 1 : 0);
}

std::optional<uint64_t> version2_limit(const fs::path& directory) {
  const auto contents = read_file(directory / "cpu.max");
  if (!contents) return std::nullopt;
  const auto fields = split(*contents, ' ');
  if (fields.size() != 2) return std::nullopt;
  return rounded_up_ratio(parse_integer(fields[0]), parse_integer(fields[1]));
}

std::optional<uint64_t> version1_limit(const fs::path& directory) {
  const auto quota = read_file(directory / "cpu.cfs_quota_us");
  const auto period = read_file(directory / "cpu.cfs_period_us");
  if (!quota || !period) return std::nullopt;
  return rounded_up_ratio(parse_integer(*quota), parse_integer(*period));
}

}  // namespace

std::optional<uint64_t> cpu_limit(const fs::path& root) {
  // A hybrid system mounts both; version 2 holds the limit only when its cpu
  // controller is enabled.
  if (const auto directory = group_directory(root, true)) {
    if (const auto limit = version2_limit(*directory)) return limit;
  }
  if (const auto directory = group_directory(root, false)) return version1_limit(*directory);
  return std::nullopt;
}

}  // namespace ffi::cgroup
