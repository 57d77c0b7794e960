/*
 * Stores every entry in one heap-held JSON object that each constructor and assignment fills in
 * place, so values_ is never null after construction, even in a moved-from map. The typed getters
 * go through FindLowered and the utils JSON converters. The reserved "_body" and "_header" entries
 * are reached by exact key through Find, and MarshalJSON leaves every "_" key out of its object.
 */
#include "entity/params.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "utils/json_value.h"

namespace client::entity {
namespace {

constexpr std::string_view kBodyKey = "_body";
constexpr std::string_view kHeaderKey = "_header";

std::string Lowered(std::string_view key) {
  std::string lowered(key);
  // Lowers byte by byte through std::tolower, so in the default C locale only ASCII letters change
  // and other bytes pass through.
  std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) { return std::tolower(c); });
  return lowered;
}

std::string Dump(const nlohmann::json& value) {
  // Compact output (indent -1); invalid UTF-8 inside strings is replaced instead of making dump
  // throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Params::Params() : values_(std::make_unique<nlohmann::json>(nlohmann::json::object())) {}

Params::Params(nlohmann::json object) : Params() {
  if (object.is_object()) *values_ = std::move(object);
}

Params::Params(const Params& other) : values_(std::make_unique<nlohmann::json>(*other.values_)) {}

// The source keeps its own allocation with whatever the moved-from JSON holds, so its pointer
// stays non-null and usable.
Params::Params(Params&& other) : values_(std::make_unique<nlohmann::json>(std::move(*other.values_))) {}

// Copies into this map's existing allocation rather than replacing the pointer.
Params& Params::operator=(const Params& other) {
  *values_ = *other.values_;
  return *this;
}

Params& Params::operator=(Params&& other) {
  *values_ = std::move(*other.values_);
  return *this;
}

Params::~Params() = default;

// Overwrites any earlier entry under the same key. The key is stored as given, not lowered.
void Params::Set(std::string key, nlohmann::json value) { (*values_)[std::move(key)] = std::move(value); }

const nlohmann::json* Params::Find(std::string_view key) const {
  auto it = values_->find(key);
  return it == values_->end() ? nullptr : &*it;
}

const nlohmann::json* Params::FindLowered(std::string_view key) const { return Find(Lowered(key)); }

std::string Params::GetString(std::string_view key) const {
  // Example: GetString("Pool") looks up "pool"; a missing key gives the empty string.
  const nlohmann::json* value = FindLowered(key);
  return value ? utils::JsonToString(*value) : std::string();
}

std::int64_t Params::GetInt(std::string_view key) const { return GetInt64(key); }

std::int64_t Params::GetInt64(std::string_view key) const {
  const nlohmann::json* value = FindLowered(key);
  return value ? utils::JsonToInt64(*value) : 0;
}

std::uint64_t Params::GetUInt64(std::string_view key) const {
  const nlohmann::json* value = FindLowered(key);
  return value ? utils::JsonToUint64(*value) : 0;
}

bool Params::GetBool(std::string_view key) const {
  const nlohmann::json* value = FindLowered(key);
  if (value == nullptr) return false;
  // Any non-bool goes through JsonToInt64, so a value reading as 1 gives true and 0 or 2 give
  // false.
  if (value->is_boolean()) return value->get<bool>();
  return utils::JsonToInt64(*value) == 1;
}

std::optional<Params> Params::GetObject(std::string_view key) const {
  const nlohmann::json* value = FindLowered(key);
  if (value == nullptr || !value->is_object()) return std::nullopt;
  // Copies the nested object into a new, independent map.
  return Params(*value);
}

std::optional<std::string> Params::GetBody() const {
  const nlohmann::json* body = Find(kBodyKey);
  if (body == nullptr) return std::nullopt;
  // Binary bytes are copied one for one; a JSON string is returned as it is; any other kind counts
  // as no body.
  if (body->is_binary()) return std::string(body->get_binary().begin(), body->get_binary().end());
  if (body->is_string()) return body->get<std::string>();
  return std::nullopt;
}

void Params::SetBody(std::string_view bytes) {
  // Stored as JSON binary so GetBody returns the exact bytes, zero bytes included.
  Set(std::string(kBodyKey), nlohmann::json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
}

std::expected<Params, std::string> Params::GetHeaders() const {
  const nlohmann::json* headers = Find(kHeaderKey);
  if (headers == nullptr || !headers->is_object()) return std::unexpected("no data");
  return Params(*headers);
}

// Copies the headers' whole object under the exact key "_header", replacing earlier headers.
void Params::SetHeaders(const Params& headers) { Set(std::string(kHeaderKey), *headers.values_); }

std::string Params::MarshalJSON() const {
  // A present body short-circuits, so no other entry appears in the output.
  if (auto body = GetBody()) return *std::move(body);
  nlohmann::json visible = nlohmann::json::object();
  for (const auto& [key, value] : values_->items()) {
    // Example: {"a":1,"_header":{}} dumps as {"a":1}.
    if (!key.starts_with('_')) visible[key] = value;
  }
  return Dump(visible);
}

}  // namespace client::entity
