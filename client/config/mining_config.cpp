/*
 * Reads and writes the miner's settings record as YAML and answers typed queries on its free-form
 * extra parameters. VisitRecord walks every key once, in file order, with either a Decoder, which
 * copies present values into a scratch copy of the record, or an Encoder, which emits each field.
 * A field of one of the five kinds both visitors overload needs only one line in that walk to be
 * read and written. FromYaml commits the copy only after the decoder and the integer check on
 * extra parameters both pass.
 */
#include "config/mining_config.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "logging/logging.h"
#include "utils/yaml_value.h"

#ifndef NOCK_DEBUG_ACCESS_CODE
// Builds without a code of their own have no debug access.
#define NOCK_DEBUG_ACCESS_CODE ""
#endif

namespace client::config {
namespace {

// The one list of keys, in file order, walked by the reader and the writer.
template <class Record, class Visitor>
void VisitRecord(Record& c, Visitor& v) {
  // Each call passes a key and a field; a visitor must overload operator() for every field type
  // used here and provide Section for the nested mappings.
  v("token", c.Token);
  v("path", c.Path);
  v("minerName", c.MinerName);
  v("apiKey", c.ApiKey);
  v("extraParams", c.ExtraParams);
  // For the decoder, the section's visitor carries a prefix, so errors name keys such as "log.lv".
  v.Section("log", [&](auto& w) {
    w("lv", c.Log.lv);
    w("path", c.Log.path);
    w("name", c.Log.name);
  });
  v.Section("url", [&](auto& w) {
    w("info", c.Url.info);
    w("submit", c.Url.submit);
    w("line", c.Url.line);
    w("ws", c.Url.ws);
    w("proxy", c.Url.proxy);
  });
  v.Section("proxy", [&](auto& w) {
    w("url", c.Proxy.url);
    w("username", c.Proxy.username);
    w("password", c.Proxy.password);
  });
  v.Section("http", [&](auto& w) {
    w("enable", c.Http.enable);
    w("host", c.Http.host);
    w("port", c.Http.port);
  });
  v("scanPath", c.ScanPath);
  v("scanMinute", c.ScanMinute);
  v("debug", c.Debug);
  v("language", c.Language);
  v("line", c.Line);
  v("multithreadingLoad", c.MultithreadingLoad);
}

// Reads each key present. A key without a value (null) keeps its field; a
// value of another kind than its field, or one that cannot be read safely (an
// alias cycle, an expansion beyond bounds), sets `refused` with the first
// such key and why.
struct Decoder {
  // The mapping this decoder reads; for an absent section this is a null node, so every lookup
  // comes back null and each field keeps its value.
  YAML::Node node;
  std::string prefix;  // "log." inside a section
  // Shared by the decoder and all its section decoders, so only the first refusal across the whole
  // walk is recorded.
  std::string* refused;

  // A missing key gives a null node rather than yaml-cpp's invalid one.
  YAML::Node Child(const char* key) const {
    if (!node.IsMap()) return YAML::Node();
    // The const form of operator[] is used so that looking up a missing key does not add it to the
    // node.
    const YAML::Node child = std::as_const(node)[key];
    return child.IsDefined() ? child : YAML::Node();
  }
  void Refuse(const char* key, const std::string& why) const {
    if (refused->empty()) *refused = prefix + key + ": " + why;
  }
  void RefuseKind(const char* key, const YAML::Node& child, std::string_view wanted) const {
    Refuse(key, "not " + std::string(wanted) + " (line " + std::to_string(child.Mark().line + 1) + ")");
  }

  void operator()(const char* key, std::string& out) const {
    const YAML::Node child = Child(key);
    if (child.IsNull()) return;
    if (!child.IsScalar()) return RefuseKind(key, child, "a text");
    // A scalar that reads as nil becomes empty text instead of its own spelling; any other scalar
    // is kept as written, so 8080 is stored as the text "8080".
    out = utils::ValueFromYaml(child)->IsNil() ? "" : child.Scalar();  // a scalar always converts
  }
  // A plain scalar that resolves to T (a boolean or an integer).
  template <class T>
  void ReadPlain(const char* key, T& out, std::string_view wanted) const {
    const YAML::Node child = Child(key);
    if (child.IsNull()) return;
    // A scalar always converts.
    const utils::Value read = utils::IsPlainScalar(child) ? *utils::ValueFromYaml(child) : utils::Value();
    const T* value = read.As<T>();
    if (!value) return RefuseKind(key, child, wanted);
    out = *value;
  }
  void operator()(const char* key, bool& out) const { ReadPlain(key, out, "a boolean"); }
  void operator()(const char* key, std::int64_t& out) const { ReadPlain(key, out, "an integer"); }
  void operator()(const char* key, std::vector<std::string>& out) const {
    const YAML::Node child = Child(key);
    if (child.IsNull()) return;
    const auto isText = [](const YAML::Node& item) { return item.IsScalar() || item.IsNull(); };
    // Null items are allowed and read as empty text; a single scalar where a list is expected is
    // refused rather than wrapped.
    if (!child.IsSequence() || !std::ranges::all_of(child, isText)) return RefuseKind(key, child, "a list of texts");
    // The old list is replaced, not merged, and only after the whole sequence has passed the
    // check.
    out.clear();
    for (const auto& item : child) out.push_back(item.IsScalar() ? item.Scalar() : std::string());
  }
  void operator()(const char* key, utils::Map& out) const {
    const YAML::Node child = Child(key);
    if (child.IsNull()) return;
    if (!child.IsMap()) return RefuseKind(key, child, "a mapping");
    // A failed conversion of the mapping passes the converter's own error text into the refusal.
    const auto value = utils::ValueFromYaml(child);
    if (!value) return Refuse(key, value.error());
    out = *value->As<utils::Map>();
  }
  template <class Fields>
  void Section(const char* key, Fields fields) const {
    const YAML::Node child = Child(key);
    // An absent or null section still runs its fields against a null node, so all of them keep
    // their values.
    if (!child.IsNull() && !child.IsMap()) return RefuseKind(key, child, "a mapping");
    Decoder sub{child, prefix + key + ".", refused};
    fields(sub);
  }
};

// The extra parameters that the miner reads as integers; no miner runs with
// a negative thread count.
struct IntegerParam {
  const char* key;
  bool negativeAllowed;
};
// Only these three keys are checked; any other extra parameter may hold any value.
constexpr IntegerParam kIntegerExtraParams[] = {{"threads", false}, {"affinityStart", true}, {"affinityStep", true}};

// An integer, or a text of one (the form SetExtraParams stores); none for
// any other value.
std::optional<std::int64_t> IntegerOf(const utils::Value& value) {
  if (const auto* number = value.As<std::int64_t>()) return *number;
  const auto* text = value.As<std::string>();
  if (!text) return std::nullopt;
  std::int64_t number = 0;
  const char* end = text->data() + text->size();
  // from_chars takes no leading space or plus sign and must consume the whole text: "4" gives 4,
  // while "4x", " 4", "+4" and a number beyond the 64-bit range give none.
  const auto [stop, error] = std::from_chars(text->data(), end, number);
  if (error != std::errc() || stop != end) return std::nullopt;
  return number;
}

// Refuses an integer extra parameter that holds no integer, and a negative
// thread count.
std::expected<void, std::string> CheckIntegerExtraParams(const utils::Map& params) {
  for (const auto& [key, negativeAllowed] : kIntegerExtraParams) {
    const utils::Value* value = params.Find(key);
    // A missing or nil entry passes unchecked.
    if (!value || value->IsNil()) continue;
    const std::string name = "extraParams." + std::string(key);
    const auto number = IntegerOf(*value);
    if (!number) return std::unexpected(name + ": not an integer");
    // For example threads: -1 gives "extraParams.threads: value out of range", while
    // affinityStart: -1 passes.
    if (*number < 0 && !negativeAllowed) return std::unexpected(name + ": value out of range");
  }
  return {};
}

// Writes every key; the first value that cannot be written sets `refused`.
struct Encoder {
  YAML::Emitter& out;
  // Empty until the first failing value; later failures are ignored, so the message names the
  // first key.
  std::string refused;

  void Key(const char* key) { out << YAML::Key << key << YAML::Value; }
  void Check(const char* key, const std::expected<void, std::string>& written) {
    if (!written && refused.empty()) refused = std::string(key) + ": " + written.error();
  }
  void operator()(const char* key, const std::string& value) {
    Key(key);
    Check(key, utils::EmitText(out, value));
  }
  void operator()(const char* key, bool value) {
    Key(key);
    out << (value ? "true" : "false");
  }
  void operator()(const char* key, std::int64_t value) {
    Key(key);
    out << value;
  }
  void operator()(const char* key, const std::vector<std::string>& value) {
    Key(key);
    if (value.empty()) out << YAML::Flow;  // "path: []" on one line
    out << YAML::BeginSeq;
    for (const auto& item : value) Check(key, utils::EmitText(out, item));
    out << YAML::EndSeq;
  }
  void operator()(const char* key, const utils::Map& value) {
    Key(key);
    // An absent map is written as an empty mapping, so the key is still present in the output.
    Check(key, utils::EmitValue(out, value.IsAbsent() ? utils::Map(utils::Entries{}) : value));
  }
  template <class Fields>
  void Section(const char* key, Fields fields) {
    Key(key);
    out << YAML::BeginMap;
    fields(*this);
    out << YAML::EndMap;
  }
};

}  // namespace

std::expected<void, std::string> MiningConfig::FromYaml(const YAML::Node& node) {
  // A null node, as yaml-cpp gives for an empty document, is read as a mapping with no keys and
  // changes nothing.
  if (!node.IsNull() && !node.IsMap()) return std::unexpected("the file holds no mapping of settings");
  // Filled apart, so that a refused file leaves the record as it was.
  MiningConfig read = *this;
  std::string refused;
  Decoder decoder{node, {}, &refused};
  VisitRecord(read, decoder);
  if (!refused.empty()) return std::unexpected(refused);
  // The check runs on the merged result, so extra parameters kept from the record when the file
  // has none must pass as well.
  if (auto checked = CheckIntegerExtraParams(read.ExtraParams); !checked) return checked;
  *this = std::move(read);
  return {};
}

std::expected<std::string, std::string> MiningConfig::ToYaml() const {
  YAML::Emitter out;
  out << YAML::BeginMap;
  Encoder encoder{out, {}};
  VisitRecord(*this, encoder);
  out << YAML::EndMap;
  // The encoder's own refusal takes precedence over the emitter's error.
  if (!encoder.refused.empty()) return std::unexpected(encoder.refused);
  if (!out.good()) return std::unexpected(out.GetLastError());
  return std::string(out.c_str()) + "\n";
}

void MiningConfig::SetFileName(std::string name) { fileName = std::move(name); }

const std::string& MiningConfig::GetFileName() const { return fileName; }

bool MatchesDebugAccessCode(std::string_view value, std::string_view code) {
  // Both texts must be exactly 32 characters; a code of any other length never matches, whatever
  // the value.
  if (code.size() != 32 || value.size() != 32) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const char c = code[i];
    // Only the code's characters are checked as upper-case hexadecimal; the value needs no such
    // check because any byte differing from the code sets a bit in diff, so a lower-case value
    // never matches.
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    // Differences are gathered over all 32 bytes instead of returning at the first one, so the
    // loop runs the same length wherever the value differs.
    diff |= static_cast<unsigned char>(c ^ value[i]);
  }
  return diff == 0;
}

bool MiningConfig::IsDebug() const { return MatchesDebugAccessCode(Debug, NOCK_DEBUG_ACCESS_CODE); }

bool MiningConfig::IsGantry() const { return Url.proxy.size() >= 7 && Url.proxy.starts_with("http://"); }

void MiningConfig::SetExtraParams(const std::string& key, const utils::Value& value) {
  // The value is stored as its text form, which is why IntegerOf also accepts text when checking
  // integer keys.
  ExtraParams.Set(key, utils::ToString(value));
}

bool MiningConfig::GetExtraParamsBool(const std::string& key) const {
  const utils::Value* value = ExtraParams.Find(key);
  // Only a value whose text is exactly "true" counts; "True", "1" or a missing key give false.
  return value && utils::ToString(*value) == "true";
}

std::int64_t MiningConfig::GetExtraParamsInt(const std::string& key, std::optional<std::int64_t> fallback) const {
  const utils::Value* value = ExtraParams.Find(key);
  // The fallback is used only when the key is missing; a present value is converted even when that
  // gives 0.
  return value ? utils::ToInt(*value) : fallback.value_or(0);
}

std::int32_t MiningConfig::GetExtraParamsInt32(const std::string& key, std::optional<std::int32_t> fallback) const {
  const utils::Value* value = ExtraParams.Find(key);
  return value ? utils::ToInt32(*value) : fallback.value_or(0);
}

std::int64_t MiningConfig::GetExtraParamsInt64(const std::string& key, std::optional<std::int64_t> fallback) const {
  const utils::Value* value = ExtraParams.Find(key);
  const std::int64_t converted = value ? utils::ToInt64(*value) : 0;
  // Unlike GetExtraParamsInt, a converted 0 is also replaced by the fallback: a stored "0" with
  // fallback 8 returns 8, and a missing key without fallback returns 0.
  return converted == 0 && fallback ? *fallback : converted;
}

std::string MiningConfig::GetExtraParamsString(const std::string& key) const {
  const utils::Value* value = ExtraParams.Find(key);
  return value ? utils::ToString(*value) : std::string();
}

std::vector<std::string> MiningConfig::GetExtraParamsArray(const std::string& key) const {
  const utils::Value* value = ExtraParams.Find(key);
  if (!value) return {};
  const utils::List* list = value->As<utils::List>();
  // A value that is not a list comes back as a one-item list of its text, so "a" and ["a"] read
  // the same.
  if (!list) return {utils::ToString(*value)};
  std::vector<std::string> out;
  for (const auto& item : *list) out.push_back(utils::ToString(item));
  return out;
}

}  // namespace client::config
