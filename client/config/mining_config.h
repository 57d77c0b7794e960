#pragma once
// The miner's settings, read from and saved to a YAML file. Keys are matched
// exactly and unknown keys are ignored; a key without a value keeps its zero
// value, and a value of the wrong type refuses the file. Save writes every
// key, in declaration order.
//
// The record has no lock: start-up fills it before any worker thread exists,
// and later writers must guard their changes against concurrent readers.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/value.h"

namespace YAML {
class Node;
}  // namespace YAML

namespace client::config {

struct LogSection {
  std::string lv;
  std::string path;
  std::string name;
};

struct UrlSection {
  std::string info;
  std::string submit;
  std::string line;
  std::string ws;
  std::string proxy;
};

struct ProxySection {
  std::string url;
  std::string username;
  std::string password;
};

struct HttpSection {
  bool enable = false;
  std::string host;
  std::int64_t port = 0;
};

class MiningConfig {
 public:
  std::string Token;
  std::vector<std::string> Path;
  std::string MinerName;
  std::string ApiKey;
  utils::Map ExtraParams;  // absent until the file or SetExtraParams gives one
  LogSection Log;
  UrlSection Url;
  ProxySection Proxy;
  HttpSection Http;
  bool ScanPath = false;
  std::int64_t ScanMinute = 0;
  std::string Debug;
  std::string Language;
  std::string Line;
  bool MultithreadingLoad = false;

  // Fills the fields that the node names (used by utils::LoadConfigFromFile).
  // A node other than a mapping (or nothing), a value of the wrong kind, an
  // extra parameter "threads", "affinityStart" or "affinityStep" that holds no
  // integer (or a text of one), a negative "threads", or a value that cannot
  // be read safely (an alias cycle, nesting or alias expansion beyond the
  // bounds of utils::ValueFromYaml) refuses the whole node: the record is
  // left as it was and the error names the key.
  std::expected<void, std::string> FromYaml(const YAML::Node& node);
  // The whole record as YAML text, every key present; an error text when a
  // value cannot be written faithfully (see utils::EmitText) or the emitter
  // fails.
  std::expected<std::string, std::string> ToYaml() const;

  void SetFileName(std::string name);
  const std::string& GetFileName() const;

  // True when `debug` equals the build's debug access code.
  bool IsDebug() const;
  // True when url.proxy is a relay address beginning with "http://".
  bool IsGantry() const;
  // Sets HTTP_PROXY, HTTPS_PROXY and ALL_PROXY from the proxy section, an
  // address without "://" read as an "http://" one; the password never
  // reaches a log line.
  void SetProxy() const;

  void SetExtraParams(const std::string& key, const utils::Value& value);
  bool GetExtraParamsBool(const std::string& key) const;
  std::int64_t GetExtraParamsInt(const std::string& key, std::optional<std::int64_t> fallback = {}) const;
  std::int32_t GetExtraParamsInt32(const std::string& key, std::optional<std::int32_t> fallback = {}) const;
  std::int64_t GetExtraParamsInt64(const std::string& key, std::optional<std::int64_t> fallback = {}) const;
  std::string GetExtraParamsString(const std::string& key) const;
  std::vector<std::string> GetExtraParamsArray(const std::string& key) const;

  // Writes the record to the file name with mode 0600 through a temporary
  // file in the same directory, so that a crash leaves the old file or the
  // new one, never a part. Failures are logged ("marshal config",
  // "write config").
  void Save() const;

 private:
  std::string fileName;
};

// Compares a `debug` value with a debug access code: 32 upper-case
// hexadecimal digits, byte for byte. An empty or malformed code never matches.
bool MatchesDebugAccessCode(std::string_view value, std::string_view code);

// The console settings record.
struct Config {
  std::string Title;
  std::int16_t ServerPort = 0;
  std::string UI;
};

}  // namespace client::config
