#pragma once
// A string-keyed map of loosely typed values with lenient typed getters, used
// for job parameters, login fields and status records.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace client::entity {

class Params {
 public:
  Params();
  // Takes the members of a JSON object; any other value gives an empty map.
  explicit Params(nlohmann::json object);
  Params(const Params& other);
  Params(Params&& other);
  Params& operator=(const Params& other);
  Params& operator=(Params&& other);
  ~Params();

  void Set(std::string key, nlohmann::json value);
  // The stored value under exactly this key, or null when absent.
  const nlohmann::json* Find(std::string_view key) const;
  const nlohmann::json& Json() const { return *values_; }

  // Getters lower-case the key first, so entries stored under keys with
  // capitals are never found by them. A missing key gives the zero value.
  std::string GetString(std::string_view key) const;
  std::int64_t GetInt(std::string_view key) const;
  std::int64_t GetInt64(std::string_view key) const;
  std::uint64_t GetUInt64(std::string_view key) const;
  // The value itself when it is a bool, else whether it reads as the integer 1.
  bool GetBool(std::string_view key) const;
  // The nested map when the value is an object.
  std::optional<Params> GetObject(std::string_view key) const;

  // "_body": bytes that replace the whole JSON form.
  std::optional<std::string> GetBody() const;
  void SetBody(std::string_view bytes);
  // "_header": nested headers; "no data" when there are none.
  std::expected<Params, std::string> GetHeaders() const;
  void SetHeaders(const Params& headers);

  // "_body" unchanged when present; otherwise the compact JSON object of every
  // entry whose key does not begin with "_".
  std::string MarshalJSON() const;

 private:
  const nlohmann::json* FindLowered(std::string_view key) const;

  // Never null: the JSON type stays out of this widely included header.
  std::unique_ptr<nlohmann::json> values_;
};

}  // namespace client::entity
