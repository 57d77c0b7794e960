#include "utils/json_value.h"

#include "utils/value.h"

namespace client::utils {
namespace {

// A JSON scalar as the loosely typed value it stands for, so that JSON input
// follows the same conversion rules as every other value; objects, arrays and
// null read as nothing.
Value ScalarValue(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::string: return value.get_ref<const std::string&>();
    case Type::number_integer: return value.get<std::int64_t>();
    case Type::number_unsigned: return value.get<std::uint64_t>();
    case Type::number_float: return value.get<double>();
    case Type::boolean: return value.get<bool>();
    default: return Value{};
  }
}

}  // namespace

std::string JsonToString(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::binary: {
      const auto& bytes = value.get_binary();
      return std::string(bytes.begin(), bytes.end());
    }
    case Type::object:
    case Type::array: return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    default: return ToString(ScalarValue(value));
  }
}

std::int64_t JsonToInt64(const nlohmann::json& value) { return ToInt64(ScalarValue(value)); }

std::uint64_t JsonToUint64(const nlohmann::json& value) { return ToUint64(ScalarValue(value)); }

}  // namespace client::utils
