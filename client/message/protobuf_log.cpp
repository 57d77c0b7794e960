#include "message/protobuf_log.h"

#include <google/protobuf/stubs/logging.h>

#include <string>

#include "logging/logging.h"
#include "logging/rate_limit.h"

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
  static logging::RateLimit limit(kLinesPerWindow, kWindow);
  const auto dropped = limit.Admit(logging::RateLimit::Clock::now());
  if (!dropped) return;
  utils::Map fields{{"source", std::string(filename) + ":" + std::to_string(line)}};
  if (*dropped > 0) fields.Set("suppressed", *dropped);
  logging::CPrint(LevelOf(level), message, fields);
}

}  // namespace

void RouteProtobufLogs() { google::protobuf::SetLogHandler(LogThroughClient); }

}  // namespace client::message
