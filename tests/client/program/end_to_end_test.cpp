// The built miner with the stand-in kernel against the loopback test pool,
// following the line list of the line-list tool: from the banner and the login
// to accepted proofs, status reports, "/summary" and the stop.
#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <set>

#include "client/program/pool_run.h"
#include "client/temp_dir.h"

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

class EndToEndTest : public TempDirTest {};

// The pool judges every proof as a pool does, and refuses none: each one
// carries a nonce of its own.
TEST_F(EndToEndTest, TheMinerLogsInMinesSubmitsReportsAndStops) {
  Pool pool(test_pool::BuiltInKeysPool(test_pool::StandInJob()));
  pool.Listen();

  const auto lines = test_support::ServeLine(dir_, pool.Url(), "300", "e2e.yaml",
                                             "minerName: e2e-rig\n"
                                             "http: {enable: true, host: 127.0.0.1, port: 0}\n");
  const auto loopbackOnly = test_support::LoopbackOnly();
  const int port = test_support::FreePort();
  Subprocess miner(test_support::kMinerProgram,
                   {"-config=e2e.yaml", "-threads", "1", "-http", "127.0.0.1:" + std::to_string(port)}, dir_,
                   loopbackOnly, dir_ / "miner");

  ASSERT_TRUE(miner.WaitForOutput("**** MinerName:e2e-rig\n**** ApiKey:********************************9012\n"));
  ASSERT_TRUE(Pool::WaitUntil([&] { return SawText(pool, "login"); }, std::chrono::seconds(20))) << miner.Out();
  ASSERT_FALSE(pool.Handshakes().empty());
  EXPECT_TRUE(miner.WaitForOutput("msg=\"new mining info\""));

  ASSERT_TRUE(Pool::WaitUntil([&] { return test_support::Proofs(pool).size() >= 3; }, std::chrono::seconds(20)))
      << miner.Out();
  const nock::Submit::Request proof = test_support::Proofs(pool).front();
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

  // One signal stops the miner: the submissions in flight end on the open
  // connection, none by timing out, the pool sees no second login, and the
  // connection the stop closed is no failure.
  ASSERT_EQ(TextCount(pool, "login"), 1u);
  miner.Signal(SIGINT);
  EXPECT_EQ(miner.Wait(), 0);
  EXPECT_EQ(TextCount(pool, "login"), 1u);
  EXPECT_EQ(miner.Out().find("request timed out"), std::string::npos) << miner.Out();
  EXPECT_EQ(miner.Out().find("read message fail"), std::string::npos) << miner.Out();
  // The repository's profile holds no TLS identity, which is no failure.
  EXPECT_EQ(miner.Out().find("load ssl key fail"), std::string::npos) << miner.Out();
  lines->Signal(SIGINT);
  EXPECT_EQ(lines->Wait(), 0);

  std::set<std::string> nonces;
  for (const auto& each : test_support::Proofs(pool)) EXPECT_TRUE(nonces.insert(each.nonce()).second);
  EXPECT_GE(pool.Proofs().accepted, 3u);
  EXPECT_EQ(pool.Proofs().Refused(), 0u);
}

}  // namespace
