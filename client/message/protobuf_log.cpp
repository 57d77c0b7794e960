#include "message/protobuf_log.h"

#include <google/protobuf/stubs/logging.h>

#include <string>

#include "logging/limited.h"
#include "logging/logging.h"

namespace client::message {
namespace {

constexpr std::size_t kLinesPerWindow = 10;
constexpr auto kWindow = std::chrono::minutes(1);

logging::Level LevelOf(google::protobuf::LogLevel level) {
  switch (level) {
    case google::protobuf::LOGLEVEL_INFO:
      return logging::kInfo;
    case google::protobuf::LOGLEVEL_WARNING:
      return logging::kWarn;
    default:
      return logging::kError;  // the library itself ends the process after a fatal line
  }
}

void LogThroughClient(google::protobuf::LogLevel level, const char* filename, int line, const std::string& message) {
  // Never destroyed: the library may log while the process exits.
  static auto& limit = *new logging::LogLimit(kLinesPerWindow, kWindow);
  logging::CPrintLimited(limit, LevelOf(level), message,
                         {{"source", std::string(filename) + ":" + std::to_string(line)}});
}

}  // namespace

void RouteProtobufLogs() { google::protobuf::SetLogHandler(LogThroughClient); }

}  // namespace client::message
