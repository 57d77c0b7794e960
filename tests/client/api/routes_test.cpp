#include "api/quarn_api_v1/routes.h"

#include <gtest/gtest.h>

#include "api/quarn_api_v1/const.pb.h"

namespace {

using client::api::quarn_api_v1::BuildAppRoutePatterns;
using client::api::quarn_api_v1::ParseRouteTemplate;
using client::api::quarn_api_v1::RouteSegment;
using Kind = RouteSegment::Kind;

TEST(AppRoutes, EveryBindingBecomesAPattern) {
  auto patterns = BuildAppRoutePatterns();
  ASSERT_TRUE(patterns.has_value()) << patterns.error();
  struct Expected {
    const char* rpc;
    const char* method;
    size_t segments;
    const char* body;
  };
  const Expected expected[] = {
      {"quarn.api.v1.App/GetAppInfo", "GET", 3, ""},
      {"quarn.api.v1.App/GetAppConfig", "GET", 3, ""},
      {"quarn.api.v1.App/GetAppConfigItem", "GET", 4, ""},
      {"quarn.api.v1.App/SetAppConfigItem", "PUT", 3, "*"},
      {"quarn.api.v1.App/CallInnerService", "POST", 3, "*"},
  };
  ASSERT_EQ(patterns->size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ((*patterns)[i].rpc, expected[i].rpc);
    EXPECT_EQ((*patterns)[i].http_method, expected[i].method);
    EXPECT_EQ((*patterns)[i].segments.size(), expected[i].segments);
    EXPECT_EQ((*patterns)[i].body, expected[i].body);
  }
  EXPECT_EQ((*patterns)[2].segments.back(), (RouteSegment{Kind::kVariable, "name"}));
}

TEST(AppRoutes, TemplateParsesLiteralsAndVariables) {
  auto segments = ParseRouteTemplate("/app/v1/call-inner-service/{name}");
  ASSERT_TRUE(segments.has_value());
  EXPECT_EQ(*segments, (std::vector<RouteSegment>{{Kind::kLiteral, "app"},
                                                  {Kind::kLiteral, "v1"},
                                                  {Kind::kLiteral, "call-inner-service"},
                                                  {Kind::kVariable, "name"}}));
}

TEST(AppRoutes, MalformedTemplatesAreRefused) {
  for (const char* path : {"", "app/v1", "/app//v1", "/app/{}", "/app/{1x}", "/app/{name", "/a b", "/app/"}) {
    EXPECT_FALSE(ParseRouteTemplate(path).has_value()) << path;
  }
}

TEST(AppRoutes, ErrorCodeTablesNameEveryValue) {
  using namespace quarn::api::v1;
  EXPECT_EQ(ErrorCode_Name(UNKNOWN), "UNKNOWN");
  EXPECT_EQ(ErrorCode_Name(BAD_REQUEST), "BAD_REQUEST");
  ErrorCode code{};
  ASSERT_TRUE(ErrorCode_Parse("INVALID_ARGUMENT", &code));
  EXPECT_EQ(code, 9005);
  EXPECT_EQ(ErrorCode_MIN, 9000);
  EXPECT_EQ(ErrorCode_MAX, 9006);
}

}  // namespace
