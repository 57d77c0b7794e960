#include "message/registry.h"

#include "api/quarn_api_v1/api.pb.h"
#include "api/quarn_api_v1/const.pb.h"
#include "api/quarn_api_v1/routes.h"
#include "message/nock/message.pb.h"
#include "message/protobuf_log.h"
#include "message/type.pb.h"

namespace client::message {

std::expected<void, std::string> RegisterSchemas() {
  RouteProtobufLogs();
  // Naming one descriptor of each file links the file in and registers it.
  nock::MiningInfo::descriptor();
  service::MessageType_descriptor();
  quarn::api::v1::ErrorCode_descriptor();
  quarn::api::v1::RpcAppToken::descriptor();
  quarn::api::v1::AppInfo::descriptor();
  auto routes = api::quarn_api_v1::BuildAppRoutePatterns();
  if (!routes) return std::unexpected(routes.error());
  return {};
}

}  // namespace client::message
