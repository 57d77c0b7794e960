// The built miner with the stand-in kernel against the loopback test pool,
// following the line list of the line-list tool: from the banner and the login
// to accepted proofs, status reports, "/summary" and the two-signal stop.
#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "client/program/subprocess.h"
#include "client/temp_dir.h"
#include "entity/binary_message.h"
#include "miner/server/websocket/pool_profile.h"
#include "message/nock/message.pb.h"
#include "pool.h"

namespace {

using test_pool::Pool;
using test_support::Subprocess;

std::size_t TextCount(const Pool& pool, const std::string& method) {
  std::size_t count = 0;
  for (const auto& text : pool.Texts()) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_object() && json.value("method", "") == method) ++count;
  }
  return count;
}

bool SawText(const Pool& pool, const std::string& method) { return TextCount(pool, method) > 0; }

// The enclosed messages of the pool's type-10000 requests.
std::vector<test_pool::Bytes> Submissions(const Pool& pool) {
  std::vector<test_pool::Bytes> found;
  for (const auto& binary : pool.Binaries()) {
    auto reader = client::entity::BinaryMessage::Reader(binary);
    if (reader.ReadUInt() != client::entity::BinaryMessage::kMagic || reader.ReadUInt() != service::Request) continue;
    reader.ReadUInt();  // coin
    reader.ReadUInt();  // request id
    if (auto enclosed = reader.ReadBytes()) found.push_back(*enclosed);
  }
  return found;
}

class EndToEndTest : public TempDirTest {};

TEST_F(EndToEndTest, TheMinerLogsInMinesSubmitsReportsAndStops) {
  const auto keys = client::miner::server::websocket::DeriveFrameKeys(
      client::miner::server::websocket::BuiltInPoolProfile());
  Pool pool({.identity = std::nullopt,
             .clientCa = "",
             .receiveKey = keys.send,
             .sendKey = keys.receive,
             .job = test_pool::StandInJob()});
  pool.OnRequest([&pool](const test_pool::SeenRequest& seen) {
    pool.SendText(test_pool::ProofAccepted());
    return test_pool::ReplyFrame(seen.id, true, {});
  });
  pool.Listen();

  const auto loopbackOnly = test_support::LoopbackOnly();
  Subprocess lines(test_support::kLineListProgram, {pool.Url(), "0", "300"}, dir_, loopbackOnly, dir_ / "lines");
  ASSERT_TRUE(lines.WaitForOutput("\n"));
  const std::string listUrl = lines.Out().substr(lines.Out().find("http://"));
  std::ofstream(dir_ / "e2e.yaml") << "apiKey: 12345678-1234-1234-1234-123456789012\n"
                                      "minerName: e2e-rig\n"
                                      "url: {line: '"
                                   << listUrl.substr(0, listUrl.size() - 1)
                                   << "lines'}\n"
                                      "http: {enable: true, host: 127.0.0.1, port: 0}\n";
  const int port = test_support::FreePort();
  Subprocess miner(test_support::kMinerProgram,
                   {"-config=e2e.yaml", "-threads", "1", "-http", "127.0.0.1:" + std::to_string(port)}, dir_,
                   loopbackOnly, dir_ / "miner");

  ASSERT_TRUE(miner.WaitForOutput("**** MinerName:e2e-rig\n**** ApiKey:********************************9012\n"));
  ASSERT_TRUE(Pool::WaitUntil([&] { return SawText(pool, "login"); }, std::chrono::seconds(20))) << miner.Out();
  ASSERT_FALSE(pool.Handshakes().empty());
  EXPECT_TRUE(miner.WaitForOutput("msg=\"new mining info\""));

  ASSERT_TRUE(Pool::WaitUntil([&] { return !Submissions(pool).empty(); }, std::chrono::seconds(20))) << miner.Out();
  auto message = client::entity::BinaryMessage::Reader(Submissions(pool).front());
  EXPECT_EQ(message.ReadUInt(), 1u);  // Proof
  nock::Submit::Request proof;
  ASSERT_TRUE(message.ReadProtoMessage(proof));
  EXPECT_EQ(proof.job_id(), 1u);
  EXPECT_EQ(proof.miner_name(), "e2e-rig");
  EXPECT_FALSE(proof.result().empty());

  EXPECT_TRUE(Pool::WaitUntil([&] { return SawText(pool, "status"); }, std::chrono::seconds(20)));
  httplib::Client client("127.0.0.1", port);
  std::int64_t accepted = 0;
  Pool::WaitUntil(
      [&] {
        const auto reply = client.Get("/summary");
        if (reply && reply->status == 200) accepted = nlohmann::json::parse(reply->body)["acceped"].get<std::int64_t>();
        return accepted > 0;
      },
      std::chrono::seconds(10));
  EXPECT_GT(accepted, 0);

  // The first signal ends the pool connection for good: however many checks
  // pass (one every 3 s), the pool sees no second login. The submissions in
  // flight end on the open connection, none by timing out.
  ASSERT_EQ(TextCount(pool, "login"), 1u);
  miner.Signal(SIGINT);
  EXPECT_FALSE(Pool::WaitUntil([&] { return TextCount(pool, "login") > 1; }, std::chrono::seconds(7)));
  EXPECT_EQ(miner.Wait(std::chrono::milliseconds(0)), -1);
  EXPECT_EQ(miner.Out().find("request timed out"), std::string::npos) << miner.Out();
  // The repository's profile holds no TLS identity, which is no failure.
  EXPECT_EQ(miner.Out().find("load ssl key fail"), std::string::npos) << miner.Out();
  miner.Signal(SIGINT);
  EXPECT_EQ(miner.Wait(), 1);
  lines.Signal(SIGINT);
  EXPECT_EQ(lines.Wait(), 0);
}

}  // namespace
