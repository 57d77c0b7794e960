/*
 * Turns the google.api.http annotations on the App service's methods into route patterns.
 * ParseRouteTemplate cuts a path at each "/", and ParseSegment makes every piece either a
 * "{field}" variable or a literal of unreserved characters. BuildAppRoutePatterns finds App in the
 * file that defines AppInfo, reads each annotated method's rule through BindingOf and parses its
 * path. The first bad template stops the build, and its error is returned prefixed with the
 * method's full name.
 */
#include "api/quarn_api_v1/routes.h"

#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <cctype>

#include "api/quarn_api_v1/api.pb.h"
#include "google/api/annotations.pb.h"

namespace client::api::quarn_api_v1 {
namespace {

bool IsLiteralChar(char c) {
  // A literal character is a letter or digit, or one of "-", "_", "." and "~".
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-_.~").contains(c);
}

bool IsFieldName(std::string_view name) {
  // A field name is non-empty, does not start with a digit, and uses only letters, digits and "_".
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
  return std::ranges::all_of(name, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::expected<RouteSegment, std::string> ParseSegment(std::string_view text) {
  // "{}" passes the brace test but leaves an empty name, which IsFieldName rejects.
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    std::string_view name = text.substr(1, text.size() - 2);
    if (!IsFieldName(name)) return std::unexpected("bad variable \"" + std::string(text) + "\"");
    return RouteSegment{RouteSegment::Kind::kVariable, std::string(name)};
  }
  // An empty piece, from "//" or a trailing "/", fails here with bad literal "".
  if (text.empty() || !std::ranges::all_of(text, IsLiteralChar)) {
    return std::unexpected("bad literal \"" + std::string(text) + "\"");
  }
  return RouteSegment{RouteSegment::Kind::kLiteral, std::string(text)};
}

struct Binding {
  std::string_view method;
  std::string_view path;
};

Binding BindingOf(const google::api::HttpRule& rule) {
  using Rule = google::api::HttpRule;
  switch (rule.pattern_case()) {
    case Rule::kGet: return {"GET", rule.get()};
    case Rule::kPut: return {"PUT", rule.put()};
    case Rule::kPost: return {"POST", rule.post()};
    case Rule::kDelete: return {"DELETE", rule.delete_()};
    case Rule::kPatch: return {"PATCH", rule.patch()};
    // For a custom rule, the HTTP verb is the rule's custom kind.
    case Rule::kCustom: return {rule.custom().kind(), rule.custom().path()};
    case Rule::PATTERN_NOT_SET: break;
  }
  // An unset pattern yields an empty path. ParseRouteTemplate then fails because the path does not
  // begin with "/".
  return {};
}

}  // namespace

std::expected<std::vector<RouteSegment>, std::string> ParseRouteTemplate(std::string_view path) {
  if (!path.starts_with('/')) return std::unexpected("route template must begin with \"/\"");
  std::vector<RouteSegment> segments;
  path.remove_prefix(1);
  while (true) {
    size_t slash = path.find('/');
    // With no further slash, substr takes the rest of the path. For example, "/app/v1/{name}"
    // yields literal app, literal v1 and variable name.
    auto segment = ParseSegment(path.substr(0, slash));
    if (!segment) return std::unexpected(segment.error());
    segments.push_back(*std::move(segment));
    if (slash == std::string_view::npos) return segments;
    path.remove_prefix(slash + 1);
  }
}

std::expected<std::vector<RoutePattern>, std::string> BuildAppRoutePatterns() {
  // The service is looked up in the file that defines AppInfo, so App must be declared in that
  // same file.
  const google::protobuf::ServiceDescriptor* service = quarn::api::v1::AppInfo::descriptor()->file()->FindServiceByName("App");
  if (service == nullptr) return std::unexpected("service quarn.api.v1.App is not registered");
  std::vector<RoutePattern> patterns;
  for (int i = 0; i < service->method_count(); ++i) {
    const google::protobuf::MethodDescriptor* method = service->method(i);
    // Methods without an http option are skipped, not reported as errors.
    if (!method->options().HasExtension(google::api::http)) continue;
    const google::api::HttpRule& rule = method->options().GetExtension(google::api::http);
    Binding binding = BindingOf(rule);
    auto segments = ParseRouteTemplate(binding.path);
    if (!segments) return std::unexpected(method->full_name() + ": " + segments.error());
    // The rpc name joins the service's full name and the method's short name with "/".
    patterns.push_back({service->full_name() + "/" + method->name(), std::string(binding.method),
                        *std::move(segments), rule.body()});
  }
  return patterns;
}

}  // namespace client::api::quarn_api_v1
