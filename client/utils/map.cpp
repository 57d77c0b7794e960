/*
 * Implements Map, a set of Values keyed by string and held behind a shared pointer that may be
 * null. A null pointer makes the map absent: it reads as empty for lookups and sizes and encodes
 * as JSON null. Set allocates the entries on first use. The typed getters read a key through the
 * To* conversions and give zero or empty text for a missing key. ToJson converts recursively and
 * gives up on the whole map when any nested value has no JSON form.
 */
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "utils/base64.h"
#include "utils/value.h"

namespace client::utils {
namespace {

// Returned by entries() for an absent map, so callers can iterate without checking.
const Entries kNoEntries;

// Declared ahead because objects and values convert each other recursively.
std::optional<nlohmann::json> ToJsonValue(const Value& value);

std::optional<nlohmann::json> ToJsonObject(const Map& map) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, value] : map.entries()) {
    auto member = ToJsonValue(value);
    if (!member) return std::nullopt;
    out[key] = std::move(*member);
  }
  return out;
}

std::optional<nlohmann::json> ToJsonValue(const Value& value) {
  if (value.IsNil()) return nlohmann::json(nullptr);
  if (auto* s = value.As<std::string>()) return nlohmann::json(*s);
  if (auto* b = value.As<bool>()) return nlohmann::json(*b);
  // JSON has no byte type, so bytes are written as Base64 text.
  if (auto* bytes = value.As<Bytes>()) return nlohmann::json(Base64Encode(*bytes));
  if (auto* map = value.As<Map>()) return map->IsAbsent() ? nlohmann::json(nullptr) : ToJsonObject(*map);
  if (auto* list = value.As<List>()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& item : *list) {
      auto element = ToJsonValue(item);
      if (!element) return std::nullopt;
      out.push_back(std::move(*element));
    }
    return out;
  }
  return std::visit(
      [](const auto& x) -> std::optional<nlohmann::json> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_floating_point_v<T>) {
          // NaN and infinities have no JSON form; the nullopt makes the enclosing ToJson return an
          // empty string.
          if (!std::isfinite(x)) return std::nullopt;
          return nlohmann::json(static_cast<double>(x));
        } else if constexpr (std::is_integral_v<T>) {
          return nlohmann::json(x);
        } else {
          // Any other alternative of the variant has no JSON form either.
          return std::nullopt;
        }
      },
      value.v);
}

}  // namespace

Map::Map(std::initializer_list<MapEntry> entries) : entries_(std::make_shared<Entries>()) {
  // Later duplicates overwrite earlier ones: {{"a", x}, {"a", y}} keeps y.
  for (const auto& [key, value] : entries) (*entries_)[key] = value;
}

Map::Map(Entries entries) : entries_(std::make_shared<Entries>(std::move(entries))) {}

bool Map::IsAbsent() const { return !entries_; }

const Entries& Map::entries() const { return entries_ ? *entries_ : kNoEntries; }

const Value* Map::Find(const std::string& key) const {
  if (!entries_) return nullptr;
  auto it = entries_->find(key);
  return it == entries_->end() ? nullptr : &it->second;
}

void Map::Set(const std::string& key, Value value) {
  if (!entries_) entries_ = std::make_shared<Entries>();
  (*entries_)[key] = std::move(value);
}

std::string Map::GetString(const std::string& key) const {
  const Value* v = Find(key);
  return v ? ToString(*v) : std::string();
}

std::int64_t Map::GetInt(const std::string& key) const {
  const Value* v = Find(key);
  return v ? ToInt(*v) : 0;
}

std::int32_t Map::GetInt32(const std::string& key) const {
  const Value* v = Find(key);
  return v ? ToInt32(*v) : 0;
}

std::uint32_t Map::GetUInt32(const std::string& key) const {
  const Value* v = Find(key);
  return v ? ToUint32(*v) : 0;
}

std::uint64_t Map::GetUInt64(const std::string& key) const {
  const Value* v = Find(key);
  return v ? ToUint64(*v) : 0;
}

std::string Map::ToJson() const {
  auto json = ToJsonObject(*this);
  // An empty string means some nested value could not be encoded; an empty map still gives "{}".
  if (!json) return {};
  return json->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Entries Map::ToMap() const { return entries(); }

std::string Map::ToKey(std::string_view pairSeparator, std::string_view itemSeparator) const {
  std::string out;
  bool first = true;
  for (const auto& [key, value] : entries()) {
    if (!first) out += itemSeparator;
    first = false;
    out.append(key).append(pairSeparator).append(ToString(value));
  }
  return out;
}

std::size_t Map::Size() const { return entries_ ? entries_->size() : 0; }

}  // namespace client::utils
