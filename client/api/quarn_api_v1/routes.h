#pragma once
// HTTP route patterns of the operator's application service, compiled from the
// google.api.http bindings carried by its schema.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace client::api::quarn_api_v1 {

struct RouteSegment {
  enum class Kind { kLiteral, kVariable };
  Kind kind;
  std::string text;  // the literal, or the bound field's name

  bool operator==(const RouteSegment&) const = default;
};

struct RoutePattern {
  std::string rpc;          // full method name, "quarn.api.v1.App/GetAppInfo"
  std::string http_method;  // "GET", "PUT", "POST", "DELETE", "PATCH" or a custom verb
  std::vector<RouteSegment> segments;
  std::string body;  // the request field taken from the body; "*" for all of it
};

// Compiles a path template made of "/"-separated literals and "{field}"
// variables, such as "/app/v1/config/{name}".
std::expected<std::vector<RouteSegment>, std::string> ParseRouteTemplate(std::string_view path);

// The patterns of every bound method of quarn.api.v1.App, in schema order.
std::expected<std::vector<RoutePattern>, std::string> BuildAppRoutePatterns();

}  // namespace client::api::quarn_api_v1
