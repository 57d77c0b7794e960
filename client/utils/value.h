#pragma once
// Loosely typed values and their lenient conversions. Integer widths,
// signedness and float against double are kept apart because the conversions
// treat each kind differently; unreadable input converts to 0.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace client::utils {

struct Value;
using Bytes = std::vector<std::uint8_t>;
using List = std::vector<Value>;
using Entries = std::map<std::string, Value>;

// A map from text keys to values with reference semantics: copies share the
// same entries. A default-made Map is absent and reads like a map without keys.
class Map {
 public:
  Map() = default;
  Map(std::initializer_list<struct MapEntry> entries);
  explicit Map(Entries entries);

  bool IsAbsent() const;
  const Value* Find(const std::string& key) const;
  // Creates the entries when absent; every copy sees the new value.
  void Set(const std::string& key, Value value);

  std::string GetString(const std::string& key) const;
  std::int64_t GetInt(const std::string& key) const;
  std::int32_t GetInt32(const std::string& key) const;
  std::uint32_t GetUInt32(const std::string& key) const;
  std::uint64_t GetUInt64(const std::string& key) const;

  // Compact JSON with keys in ascending order; empty when a value has no JSON
  // form (a NaN or an infinity).
  std::string ToJson() const;
  // An independent shallow copy of the entries.
  Entries ToMap() const;
  std::string ToKey(std::string_view pairSeparator, std::string_view itemSeparator) const;
  std::size_t Size() const;

  const Entries& entries() const;

 private:
  std::shared_ptr<Entries> entries_;
};

struct Nil {
  bool operator==(const Nil&) const = default;
};

struct Value {
  using Variant = std::variant<Nil, std::string, bool, std::int8_t, std::int16_t, std::int32_t, std::int64_t,
                               std::uint8_t, std::uint16_t, std::uint32_t, std::uint64_t, float, double, Bytes,
                               Map, List>;
  Variant v;

  Value() = default;
  Value(const char* text) : v(std::string(text)) {}
  Value(std::string_view text) : v(std::string(text)) {}
  template <class T>
    requires std::is_constructible_v<Variant, T>
  Value(T x) : v(std::move(x)) {}

  bool IsNil() const { return std::holds_alternative<Nil>(v); }
  template <class T>
  const T* As() const {
    return std::get_if<T>(&v);
  }
};

// One key and value of a Map written as a braced list: {{"error", text}}.
struct MapEntry {
  std::string key;
  Value value;
};

std::string ToString(const Value& value);
std::int64_t ToInt(const Value& value);
std::int64_t ToInt64(const Value& value);
std::int32_t ToInt32(const Value& value);
std::uint32_t ToUint32(const Value& value);
std::uint64_t ToUint64(const Value& value);

// Shortest decimal text that reads back to the same number, never with an
// exponent (1000000, 0.1).
std::string FormatDouble(double x);

}  // namespace client::utils
