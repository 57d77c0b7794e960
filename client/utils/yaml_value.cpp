#include "utils/yaml_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace client::utils {
namespace {

bool IsNullText(const std::string& s) { return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL"; }

std::optional<bool> BoolText(const std::string& s) {
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

// Texts that older YAML readers take for booleans; quoted when written.
bool IsLegacyBoolText(const std::string& s) {
  static constexpr std::string_view kWords[] = {"y",  "Y",  "yes", "Yes", "YES", "n",   "N",   "no",
                                                "No", "NO", "on",  "On",  "ON",  "off", "Off", "OFF"};
  return std::ranges::find(kWords, s) != std::end(kWords);
}

// Skips an optional sign and a run of digits from `i`; returns the digit count.
std::size_t Digits(const std::string& s, std::size_t& i) {
  const std::size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i - start;
}

std::size_t SkipSign(const std::string& s) { return !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0; }

std::optional<Value> IntegerText(const std::string& s) {
  std::size_t i = SkipSign(s);
  if (Digits(s, i) == 0 || i != s.size()) return std::nullopt;
  const char* begin = s.data() + (s[0] == '+');
  std::int64_t n = 0;
  if (std::from_chars(begin, s.data() + s.size(), n).ec == std::errc{}) return Value(n);
  std::uint64_t u = 0;
  if (std::from_chars(begin, s.data() + s.size(), u).ec == std::errc{}) return Value(u);
  return Value(std::strtod(s.c_str(), nullptr));
}

// [-+]? ( .digits | digits [. digits?] ) ( [eE] [-+]? digits )?
bool IsDecimalNumber(const std::string& s) {
  std::size_t i = SkipSign(s);
  const std::size_t whole = Digits(s, i);
  std::size_t fraction = 0;
  if (i < s.size() && s[i] == '.') fraction = Digits(s, ++i);
  if (whole == 0 && fraction == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (Digits(s, i) == 0) return false;
  }
  return i == s.size();
}

std::optional<double> FloatText(const std::string& s) {
  if (IsDecimalNumber(s)) return std::strtod(s.c_str(), nullptr);
  const std::string_view unsigned_part = std::string_view(s).substr(SkipSign(s));
  if (unsigned_part == ".inf" || unsigned_part == ".Inf" || unsigned_part == ".INF") return s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return std::numeric_limits<double>::quiet_NaN();
  return std::nullopt;
}

Value ResolvePlain(const std::string& s) {
  if (IsNullText(s)) return Value{};
  if (auto b = BoolText(s)) return *b;
  if (auto i = IntegerText(s)) return *i;
  if (auto d = FloatText(s)) return *d;
  return s;
}

void EmitDouble(YAML::Emitter& out, double x) {
  if (std::isnan(x)) {
    out << ".nan";
  } else if (std::isinf(x)) {
    out << (x > 0 ? ".inf" : "-.inf");
  } else {
    out << FormatDouble(x);
  }
}

}  // namespace

bool IsPlainScalar(const YAML::Node& node) { return node.IsScalar() && node.Tag() != "!"; }

Value ValueFromYaml(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Scalar:
      return IsPlainScalar(node) ? ResolvePlain(node.Scalar()) : Value(node.Scalar());
    case YAML::NodeType::Sequence: {
      List list;
      for (const auto& item : node) list.push_back(ValueFromYaml(item));
      return list;
    }
    case YAML::NodeType::Map: {
      Map map{Entries{}};
      for (const auto& item : node) map.Set(item.first.Scalar(), ValueFromYaml(item.second));
      return map;
    }
    default:
      return Value{};
  }
}

void EmitText(YAML::Emitter& out, const std::string& text) {
  const bool misread = !ResolvePlain(text).As<std::string>() || IsLegacyBoolText(text);
  if (misread) out << YAML::DoubleQuoted;
  out << text;
}

void EmitValue(YAML::Emitter& out, const Value& value) {
  if (value.IsNil()) {
    out << YAML::Null;
  } else if (auto* s = value.As<std::string>()) {
    EmitText(out, *s);
  } else if (auto* b = value.As<bool>()) {
    out << (*b ? "true" : "false");
  } else if (auto* d = value.As<double>()) {
    EmitDouble(out, *d);
  } else if (auto* f = value.As<float>()) {
    EmitDouble(out, *f);
  } else if (auto* list = value.As<List>()) {
    if (list->empty()) out << YAML::Flow;  // "key: []" on one line
    out << YAML::BeginSeq;
    for (const auto& item : *list) EmitValue(out, item);
    out << YAML::EndSeq;
  } else if (auto* map = value.As<Map>()) {
    if (map->Size() == 0) out << YAML::Flow;  // "key: {}" on one line
    out << YAML::BeginMap;
    for (const auto& [key, item] : map->entries()) {
      out << YAML::Key;
      EmitText(out, key);
      out << YAML::Value;
      EmitValue(out, item);
    }
    out << YAML::EndMap;
  } else if (value.As<Bytes>()) {
    EmitText(out, ToString(value));
  } else {
    out << ToString(value);  // integers
  }
}

}  // namespace client::utils
