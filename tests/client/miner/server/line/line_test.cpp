/*
 * Tests `Line`, which wraps one JSON line description together with `LineSettings` and exposes
 * typed getters. Each test builds a `Line` from JSON and settings, then checks what the getters
 * return. The cases cover reading values by path, the empty or zero results for missing or null
 * members, the debug-mode overrides, saturation of the scaled limit, and how a relay or fixed
 * address replaces the line's own WebSocket address and type.
 */
#include "miner/server/line/line.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

namespace client::miner::server::line {
namespace {

// Fills every member a getter reads. `extraParams` mixes plain numbers, a numeric string and a
// fraction so that each getter's conversion gets tested.
const nlohmann::json kFull = nlohmann::json::parse(R"({
  "type": "ws", "chain": "nock", "name": "Tokyo 1", "url": "wss://t1.example.invalid:443", "wsType": "wss",
  "info": {"url": "https://info.example.invalid", "interval": 30},
  "status": {"url": "https://status.example.invalid", "interval": 60000, "detail_interval": 14400},
  "submit": {"url": "https://submit.example.invalid"},
  "extraParams": {"prove_interval": 5, "prove_rest": "7", "prove_time": 9000, "limit": 3,
                  "check_count": 11, "success_count": 12, "upload_mem": 13.9999999}
})");

TEST(LineTest, GettersReadTheirPaths) {
  const Line line(kFull, {});
  EXPECT_EQ(line.GetType(), "ws");
  EXPECT_EQ(line.GetChain(), "nock");
  EXPECT_EQ(line.GetName(), "Tokyo 1");
  EXPECT_EQ(line.GetWsUrl(), "wss://t1.example.invalid:443");
  EXPECT_EQ(line.GetWsType(), "wss");
  EXPECT_EQ(line.GetInfoUrl(), "https://info.example.invalid");
  EXPECT_EQ(line.GetInfoInterval(), 30);
  EXPECT_EQ(line.GetStatusUrl(), "https://status.example.invalid");
  EXPECT_EQ(line.GetStatusInterval(), 60000);
  EXPECT_EQ(line.GetUploadPublicKeyInterval(), 14400);
  EXPECT_EQ(line.GetSubmitUrl(), "https://submit.example.invalid");
  EXPECT_EQ(line.GetExtraParams(), kFull["extraParams"]);
  EXPECT_EQ(line.GetProveInterval(), 5);
  // `prove_rest` is stored as the string "7" and still reads as the number 7.
  EXPECT_EQ(line.GetProveRest(), 7);
  EXPECT_EQ(line.GetProveTime(), 9000);
  // The limit reads scaled by 2^40, so the JSON value 3 comes back as 3 << 40.
  EXPECT_EQ(line.GetLimit(), std::int64_t{3} << 40);
  EXPECT_EQ(line.GetCheckCount(), 11);
  EXPECT_EQ(line.GetSuccessCount(), 12);
  // 13.9999999 reads as 14, so the getter rounds the fraction rather than cutting it off.
  EXPECT_EQ(line.GetUploadMem(), 14);
  // `Info` gives back the whole description it was built from, not only the members the getters
  // know.
  EXPECT_EQ(nlohmann::json::parse(line.Info()), kFull);
}

TEST(LineTest, MissingPathsReadAsEmptyOrZero) {
  // A null `type` and an empty `status` object show that null members and absent paths both read
  // as "" or 0.
  const Line line(nlohmann::json::parse(R"({"type": null, "status": {}})"), {});
  EXPECT_EQ(line.GetType(), "");
  EXPECT_EQ(line.GetWsUrl(), "");
  EXPECT_EQ(line.GetWsType(), "");
  EXPECT_EQ(line.GetStatusInterval(), 0);
  EXPECT_EQ(line.GetLimit(), 0);
  EXPECT_TRUE(line.GetExtraParams().is_null());
}

TEST(LineTest, DebugModeFixesTwoIntervals) {
  // Debug mode sets the key-upload interval to 10 and the prove time to 50000 whatever the JSON
  // holds, while the prove interval keeps its JSON value of 5.
  const Line line(kFull, {.debug = true});
  EXPECT_EQ(line.GetUploadPublicKeyInterval(), 10);
  EXPECT_EQ(line.GetProveTime(), 50000);
  EXPECT_EQ(line.GetProveInterval(), 5);
}

TEST(LineTest, LimitSaturatesInsteadOfOverflowing) {
  using Limits = std::numeric_limits<std::int64_t>;
  // After the shift by 40, 2^23 - 1 is the largest limit that still fits, giving 2^63 - 2^40. 2^23
  // would give 2^63, one past the maximum, so it saturates to max. -2^23 gives exactly -2^63,
  // which is min, and anything lower is clamped to min.
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {-2, -(std::int64_t{2} << 40)},
      {(std::int64_t{1} << 23) - 1, ((std::int64_t{1} << 23) - 1) << 40},
      {std::int64_t{1} << 23, Limits::max()},
      {-(std::int64_t{1} << 23), Limits::min()},
      {-(std::int64_t{1} << 23) - 1, Limits::min()},
  };
  for (const auto& [limit, expected] : cases) {
    const Line line({{"extraParams", {{"limit", limit}}}}, {});
    EXPECT_EQ(line.GetLimit(), expected) << limit;
  }
}

TEST(LineTest, RelayAndFixedAddressesDecideUrlAndType) {
  struct Case {
    LineSettings settings;
    const char* url;
    const char* type;
  };
  // An https relay becomes wss with "/ws" appended, and an http relay becomes ws, both with type
  // "default". A relay wins over a fixed address. A fixed wss address keeps type "wss", except for
  // the quarn host and a ws address that has wss only in its query, which both get "default". A
  // relay with no scheme is ignored, leaving the line's own URL and type.
  const Case cases[] = {
      {{.relayUrl = "https://relay.example.invalid/http/ws://x"},
       "wss://relay.example.invalid/http/ws://x/ws",
       "default"},
      {{.relayUrl = "http://127.0.0.1:8080"}, "ws://127.0.0.1:8080/ws", "default"},
      {{.relayUrl = "http://relay.example.invalid", .fixedWsUrl = "wss://fixed.example.invalid"},
       "ws://relay.example.invalid/ws",
       "default"},
      {{.fixedWsUrl = "wss://fixed.example.invalid"}, "wss://fixed.example.invalid", "wss"},
      {{.fixedWsUrl = "wss://quarn.example.invalid"}, "wss://quarn.example.invalid", "default"},
      {{.fixedWsUrl = "ws://fixed.example.invalid/?next=wss://x"},
       "ws://fixed.example.invalid/?next=wss://x",
       "default"},
      {{.relayUrl = "relay.example.invalid"}, "wss://t1.example.invalid:443", "wss"},
  };
  for (const auto& c : cases) {
    const Line line(kFull, c.settings);
    EXPECT_EQ(line.GetWsUrl(), c.url) << c.url;
    EXPECT_EQ(line.GetWsType(), c.type) << c.url;
  }
}

}  // namespace
}  // namespace client::miner::server::line
