/*
 * Once RouteProtobufLogs has run, protobuf's own warnings about invalid UTF-8 in a string field go
 * to the logger, not to standard error. A hundred bad parses yield exactly ten such lines at error
 * level on standard output and nothing on standard error.
 */
#include "message/protobuf_log.h"

#include <gtest/gtest.h>

#include <string>

#include "client/log_lines.h"
#include "logging/logging.h"
#include "message/nock/message.pb.h"

namespace {

TEST(ProtobufLog, InvalidUtf8WarningsReachTheLogAtABoundedRate) {
  client::message::RouteProtobufLogs();
  client::logging::Init("", "miner.log", "info", 0, false);
  // Field 5 (version), length 1, one byte that is not UTF-8.
  const std::string hostile("\x2a\x01\xff", 3);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 100; ++i) {
    nock::MiningInfo info;
    info.ParseFromString(hostile);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(err, "");
  EXPECT_EQ(test_support::Occurrences(out, "contains invalid UTF-8"), 10u) << out;
  EXPECT_NE(out.find("level=error"), std::string::npos) << out;
}

}  // namespace
