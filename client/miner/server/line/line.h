#pragma once
// One line of the pool's line list: an immutable JSON object read by path.
// The manager makes a new Line for every change of the current line, so
// holders recognise a change by the object's identity.

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace client::miner::server::line {

// What a line's getters take from the configuration besides the line itself;
// fixed when the manager makes the line.
struct LineSettings {
  std::string relayUrl{};    // url.proxy
  std::string fixedWsUrl{};  // url.ws
  bool debug = false;        // the configuration's debug access code matched

  bool operator==(const LineSettings&) const = default;
};

// A relay URL beginning with "http" puts the client in relay mode: the list,
// the WebSocket address and the harvest all come from the relay.
bool IsRelayMode(std::string_view relayUrl);

// The relay's WebSocket address: the relay URL followed by "/ws", with the
// "http" of its scheme turned into "ws" ("https://" becomes "wss://").
std::string RelayWsUrl(std::string_view relayUrl);

class Line {
 public:
  Line(nlohmann::json info, LineSettings settings);

  // The whole object as compact JSON text.
  std::string Info() const;

  // Texts read a missing path as ""; numbers read one as 0.
  std::string GetType() const;
  std::string GetChain() const;
  std::string GetName() const;
  // The relay's address in relay mode, else the fixed url.ws when set, else
  // the line's "url".
  std::string GetWsUrl() const;
  // "default" in relay mode; with a fixed url.ws, "wss" for a "wss://"
  // address outside the operator's own ("quarn") hosts, else "default";
  // otherwise the line's "wsType", empty when absent.
  std::string GetWsType() const;
  std::string GetInfoUrl() const;
  std::int64_t GetInfoInterval() const;
  std::string GetStatusUrl() const;
  std::int64_t GetStatusInterval() const;
  // 10 in debug mode.
  std::int64_t GetUploadPublicKeyInterval() const;
  std::string GetSubmitUrl() const;
  // The "extraParams" object, or null when absent.
  nlohmann::json GetExtraParams() const;
  std::int64_t GetProveInterval() const;
  std::int64_t GetProveRest() const;
  // 50000 in debug mode.
  std::int64_t GetProveTime() const;
  // "extraParams.limit" times 2^40, saturated at the 64-bit range.
  std::int64_t GetLimit() const;
  std::int64_t GetCheckCount() const;
  std::int64_t GetSuccessCount() const;
  std::int64_t GetUploadMem() const;

 private:
  std::string Text(std::string_view path) const;
  std::int64_t Int(std::string_view path) const;

  std::shared_ptr<const nlohmann::json> info_;  // never null
  LineSettings settings_;
};

}  // namespace client::miner::server::line
