/*
 * Converts a JSON tree into Values without recursion. Each node is first placed as a scalar or an
 * empty container. Containers are then filled from a stack of pending pairs, each a JSON node and
 * the Value already placed for it.
 */
#include "utils/json_to_value.h"

#include <utility>
#include <vector>

namespace client::utils {
namespace {

Value Scalar(const nlohmann::json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::string: return json.get<std::string>();
    case nlohmann::json::value_t::boolean: return json.get<bool>();
    case nlohmann::json::value_t::number_integer: return json.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: return json.get<std::uint64_t>();
    case nlohmann::json::value_t::number_float: return json.get<double>();
    case nlohmann::json::value_t::binary: return Bytes(json.get_binary().begin(), json.get_binary().end());
    // An object, even an empty one, gives a present map rather than an absent one.
    case nlohmann::json::value_t::object: return Map(Entries{});
    case nlohmann::json::value_t::array: return List{};
    default: return Value();
  }
}

}  // namespace

Value JsonToValue(const nlohmann::json& json) {
  // A map shares its entries, so a map value can be filled after it was
  // placed; a list is filled through a pointer into its placed value.
  Value root = Scalar(json);
  struct Work {
    const nlohmann::json* json;
    Value* out;
  };
  std::vector<Work> work{{&json, &root}};
  while (!work.empty()) {
    const auto [source, out] = work.back();
    work.pop_back();
    if (auto* map = std::get_if<Map>(&out->v)) {
      for (const auto& [key, item] : source->items()) {
        map->Set(key, Scalar(item));
        // Find hands back a const pointer to the value just set; it is written through later, when
        // this item's own members are filled.
        if (item.is_structured()) work.push_back({&item, const_cast<Value*>(map->Find(key))});
      }
    } else if (auto* list = std::get_if<List>(&out->v)) {
      list->reserve(source->size());
      for (const auto& item : *source) list->push_back(Scalar(item));
      // Addresses are taken only after every element is pushed, so later growth of the vector
      // cannot move a value still waiting to be filled.
      for (std::size_t i = 0; i < source->size(); ++i) {
        if ((*source)[i].is_structured()) work.push_back({&(*source)[i], &(*list)[i]});
      }
    }
  }
  return root;
}

}  // namespace client::utils
