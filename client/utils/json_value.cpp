/*
 * Reads JSON values of any type as text, as a signed integer or as an unsigned integer, without
 * throwing. Mismatched or unreadable input yields "" or 0. The unsigned reader falls back on the
 * signed one for types it has no rule of its own for.
 */
#include "utils/json_value.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace client::utils {
namespace {

template <class Int>
Int ParseDecimal(std::string_view text) {
  if constexpr (std::is_signed_v<Int>) {
    // from_chars takes no leading '+', so one is dropped; "+-5" keeps its '+' and fails as a
    // whole. Unsigned texts are not stripped, so "+5" reads 0.
    if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  }
  Int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow, an empty text or trailing characters all read as 0: "12a" gives 0.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// Values just below a whole number (2.9999999999) count as that number.
double Nudged(double x) { return std::trunc(x + 0.0001); }

}  // namespace

std::string JsonToString(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::string: return value.get_ref<const std::string&>();
    case Type::number_integer: return std::to_string(value.get<std::int64_t>());
    case Type::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    case Type::number_float: {
      // Large enough for the longest fixed-notation double, which runs past 300 digits (1e308, or
      // subnormals such as 5e-324).
      char text[400];
      auto [end, error] = std::to_chars(text, text + sizeof text, value.get<double>(), std::chars_format::fixed);
      return error == std::errc() ? std::string(text, end) : std::string();
    }
    case Type::boolean: return value.get<bool>() ? "true" : "false";
    case Type::null:
    case Type::discarded: return "<nil>";
    case Type::binary: {
      const auto& bytes = value.get_binary();
      return std::string(bytes.begin(), bytes.end());
    }
    case Type::object:
    // replace turns invalid UTF-8 in strings into U+FFFD instead of throwing.
    case Type::array: return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return {};
}

std::int64_t JsonToInt64(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::number_integer: return value.get<std::int64_t>();
    case Type::number_unsigned: return static_cast<std::int64_t>(value.get<std::uint64_t>());
    case Type::number_float: {
      double x = Nudged(value.get<double>());
      // The range check also turns NaN away.
      return x >= -0x1p63 && x < 0x1p63 ? static_cast<std::int64_t>(x) : 0;
    }
    case Type::string: return ParseDecimal<std::int64_t>(value.get_ref<const std::string&>());
    default: return 0;
  }
}

std::uint64_t JsonToUint64(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::number_unsigned: return value.get<std::uint64_t>();
    case Type::number_float: {
      double x = Nudged(value.get<double>());
      // 1e19, beyond int64 but below 2^64, is kept here; other floats go through the signed rules.
      if (x >= 0 && x < 0x1p64) return static_cast<std::uint64_t>(x);
      return static_cast<std::uint64_t>(JsonToInt64(value));
    }
    case Type::string: return ParseDecimal<std::uint64_t>(value.get_ref<const std::string&>());
    default: return static_cast<std::uint64_t>(JsonToInt64(value));
  }
}

}  // namespace client::utils
