/*
 * Checks the generated protobuf schemas after RegisterSchemas. Every message, enum, file and
 * service the client uses must resolve by name in the generated pool. A few messages must encode
 * to exact bytes, which pins their field numbers. The enum numbers must match the wire, and the
 * JSON field names must follow lowerCamelCase.
 */
#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <string>

#include "message/nock/message.pb.h"
#include "message/registry.h"
#include "message/type.pb.h"

namespace {

using google::protobuf::DescriptorPool;

class Schemas : public ::testing::Test {
 protected:
  // Registration runs once, before the suite's first test. pool refers to the process-wide
  // generated pool, where the registered types are looked up.
  static void SetUpTestSuite() { ASSERT_TRUE(client::message::RegisterSchemas().has_value()); }
  const DescriptorPool& pool = *DescriptorPool::generated_pool();
};

TEST_F(Schemas, EveryRegisteredNameResolves) {
  for (const char* name : {"nock.MiningInfo", "nock.Submit", "nock.Submit.Request", "nock.Submit.Reply",
                           "quarn.api.v1.RpcAppToken", "quarn.api.v1.RpcAuthRequest", "quarn.api.v1.RpcEmpty.Request",
                           "quarn.api.v1.RpcEmpty.Reply", "quarn.api.v1.RpcAnyRequest", "quarn.api.v1.RpcBaseReply",
                           "quarn.api.v1.AppInfo", "quarn.api.v1.GetAppConfig.Request",
                           "quarn.api.v1.SetAppConfig.Request", "quarn.api.v1.AppConfigItem", "quarn.api.v1.AppConfig",
                           "quarn.api.v1.CallInnerService.Request", "quarn.api.v1.CallInnerService.Reply"}) {
    // Nested types are named with dots, as in nock.Submit.Request; a null result means that name
    // is not in the pool.
    EXPECT_NE(pool.FindMessageTypeByName(name), nullptr) << name;
  }
  for (const char* name : {"nock.Chain", "service.MessageType", "quarn.api.v1.ErrorCode"}) {
    EXPECT_NE(pool.FindEnumTypeByName(name), nullptr) << name;
  }
  for (const char* name : {"message.proto", "type.proto", "quarn_api_v1/const.proto", "quarn_api_v1/rpc.proto",
                           "quarn_api_v1/api.proto"}) {
    EXPECT_NE(pool.FindFileByName(name), nullptr) << name;
  }
  EXPECT_NE(pool.FindServiceByName("quarn.api.v1.App"), nullptr);
}

// Fields left at their defaults are not written, so only the job id takes bytes. Decoding gives
// back defaults for the rest: zero, empty strings, and Mainnet for the chain.
TEST_F(Schemas, MiningInfoWithOnlyJobIdEncodesAsTwoBytes) {
  nock::MiningInfo info;
  info.set_job_id(7);
  EXPECT_EQ(info.SerializeAsString(), std::string("\x18\x07", 2));

  nock::MiningInfo decoded;
  ASSERT_TRUE(decoded.ParseFromString(std::string("\x18\x07", 2)));
  EXPECT_EQ(decoded.job_id(), 7u);
  EXPECT_EQ(decoded.height(), 0u);
  EXPECT_EQ(decoded.block_header(), "");
  EXPECT_EQ(decoded.target(), "");
  EXPECT_EQ(decoded.chain(), nock::Mainnet);
}

// A reply with no field set serialises to zero bytes.
TEST_F(Schemas, SubmitReplyEncodesAsNothing) { EXPECT_EQ(nock::Submit::Reply().ByteSizeLong(), 0u); }

// The exact bytes fix each field's number and wire type, so renumbering any field of
// Submit.Request breaks this test.
TEST_F(Schemas, SubmitRequestFieldsKeepTheirNumbers) {
  nock::Submit::Request request;
  request.set_job_id(1);
  request.set_nonce("N");
  request.set_result("R");
  request.set_next_nonce("X");
  request.set_miner_name("m");
  EXPECT_EQ(request.SerializeAsString(), std::string("\x08\x01\x12\x01N\x1a\x01R\x22\x01X\x2a\x01m", 14));
}

// The enum values are fixed numbers shared with the other end of the connection. FindValueByNumber
// returns null for a number no value has, such as 49.
TEST_F(Schemas, MessageTypeValuesMatchTheWire) {
  EXPECT_EQ(service::Flag, 0x10101010);
  EXPECT_EQ(service::Proof, 1);
  EXPECT_EQ(service::MiningInfo, 2);
  EXPECT_EQ(service::Login, 5);
  EXPECT_EQ(service::MinerOffline, 9999);
  EXPECT_EQ(service::Request, 10000);
  const auto* type = pool.FindEnumTypeByName("service.MessageType");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->FindValueByNumber(0x10101010)->name(), "Flag");
  EXPECT_EQ(type->FindValueByNumber(49), nullptr);
}

// json_name turns each snake_case field name into lowerCamelCase, the key used when a message is
// written as JSON.
TEST_F(Schemas, JsonNamesAreLowerCamelCase) {
  const auto* info = nock::MiningInfo::descriptor();
  EXPECT_EQ(info->FindFieldByName("job_id")->json_name(), "jobId");
  EXPECT_EQ(info->FindFieldByName("block_header")->json_name(), "blockHeader");
  EXPECT_EQ(info->FindFieldByName("pow_len")->json_name(), "powLen");
}

}  // namespace
