// The web account, settings and plot-path operations of the miner wrapper,
// for a graphical front end.
#include <algorithm>

#include "constDef/build.h"
#include "miner/chain/miner_config.h"
#include "miner/wrapper.h"
#include "utils/http_client.h"
#include "utils/json_path.h"
#include "utils/json_to_value.h"
#include "utils/json_value.h"

namespace client::miner {
namespace {

// The "code" value that Judge treats as success.
constexpr std::int64_t kSuccess = 200;

// The reply for operations with nothing to return: the JSON of an empty Params.
base::Value Done() { return entity::Params().Json(); }

// A reply's JSON, or its "message" as the error when "code" is not 200.
std::expected<nlohmann::json, base::Error> Judge(const std::string& body) {
  // Parsing with exceptions turned off means a body that isn't JSON does not throw; it is still
  // judged by its "code".
  auto reply = nlohmann::json::parse(body, nullptr, false);
  if (utils::JsonIntAt(reply, "code") != kSuccess) return std::unexpected(utils::JsonTextAt(reply, "message"));
  return reply;
}

}  // namespace

// Stores the reply's "data" as the request session that VerificationCode and Login send. The value
// is replaced under accountMu_.
std::expected<void, base::Error> Wrapper::getRequestSession() {
  utils::HttpClient client;
  const auto body = client.Get(options_.hosts.account + "/api/user/RequestSession");
  if (!body) return std::unexpected(body.error());
  const auto reply = Judge(*body);
  if (!reply) return std::unexpected(reply.error());
  std::lock_guard lock(accountMu_);
  requestSession_ = utils::JsonTextAt(*reply, "data");
  return {};
}

base::Result Wrapper::VerificationCode() {
  std::string session;
  {
    std::lock_guard lock(accountMu_);
    session = requestSession_;
  }
  // The session is fetched lazily on first use, then read again under the lock, since the fetch
  // stores it rather than returning it.
  if (session.empty()) {
    if (auto fetched = getRequestSession(); !fetched) return std::unexpected(fetched.error());
    std::lock_guard lock(accountMu_);
    session = requestSession_;
  }
  utils::HttpClient client;
  client.AddQuery("session", session);
  const auto image = client.Get(options_.hosts.account + "/api/user/VerificationCode");
  if (!image) return std::unexpected(image.error());
  // The image bytes go back unchanged as a JSON binary value under "img".
  return nlohmann::json{{"img", nlohmann::json::binary({image->begin(), image->end()})}};
}

base::Result Wrapper::Login(const entity::Params& args) {
  const std::string account = args.GetString("account");
  const std::string password = args.GetString("password");
  const std::string code = args.GetString("code");
  // Fields are checked in this order; only the first empty one is reported.
  if (account.empty()) return std::unexpected<base::Error>("account is empty");
  if (password.empty()) return std::unexpected<base::Error>("password is empty");
  if (code.empty()) return std::unexpected<base::Error>("code is empty");
  utils::HttpClient client;
  client.SetPostDataType(utils::kPostJson);
  client.AddHeader("User-Agent",
                   "nock-miner-" + std::string(constDef::kVersion) + "-" + std::string(constDef::kBuildTime));
  client.AddFormData("auth", code);
  client.AddFormData("email", account);
  client.AddFormData("password", password);
  {
    std::lock_guard lock(accountMu_);
    // The session may be empty here when no verification code was requested first.
    client.AddFormData("session", requestSession_);
  }
  const auto body = client.Post(options_.hosts.account + "/api/user/DoLogin");
  // A transport failure and a rejected reply both take the failure path below.
  const auto reply = body ? Judge(*body) : std::unexpected(body.error());
  if (!reply) {
    // A failed login uses up the request session; the next code needs a new one.
    (void)getRequestSession();
    return std::unexpected(reply.error());
  }
  // The cookie is kept in memory for GetUserInfo and also saved as the config's Token.
  const std::string cookie = client.GetCookie();
  {
    std::lock_guard lock(accountMu_);
    cookie_ = cookie;
  }
  options_.config->UpdateAndSave([&](config::MiningConfig& c) { c.Token = cookie; });
  return Done();
}

base::Result Wrapper::GetUserInfo(const entity::Params&) {
  utils::HttpClient client;
  {
    std::lock_guard lock(accountMu_);
    client.AddHeader("Cookie", cookie_);
  }
  const auto body = client.Get(options_.hosts.main + "/api/user/info");
  if (!body) return std::unexpected(body.error());
  const auto reply = Judge(*body);
  if (!reply) return std::unexpected(reply.error());
  // uid_ comes from "data.uid", and the caller gets "data.account".
  uid_ = static_cast<std::uint32_t>(utils::JsonIntAt(*reply, "data.uid"));
  return utils::JsonTextAt(*reply, "data.account");
}

base::Result Wrapper::ModifyMinerName(const entity::Params& args) {
  const std::string name = args.GetString("name");
  options_.config->UpdateAndSave([&](config::MiningConfig& c) { c.MinerName = name; });
  return Done();
}

base::Result Wrapper::Setting(const entity::Params& args) {
  const bool scan = args.GetBool("scan");
  // The form names the field "scanTime"; the lenient getters lower-case the
  // key they look up, so the field is read under its own name.
  const nlohmann::json* field = args.Find("scanTime");
  // A missing field gives 0.
  const std::int64_t scanTime = field ? utils::JsonToInt64(*field) : 0;
  options_.config->UpdateAndSave([&](config::MiningConfig& c) {
    c.ScanPath = scan;
    c.ScanMinute = scanTime;
  });
  // Both values go back as strings: {"scan":"true","scanTime":"5"} for scan on and 5.
  return nlohmann::json{{"scan", scan ? "true" : "false"}, {"scanTime", std::to_string(scanTime)}};
}

void Wrapper::SetProxyInfo(const entity::Params& args) {
  const utils::Value entries = utils::JsonToValue(args.Json());
  utils::Map info = *entries.As<utils::Map>();
  // "X-Account", when present, is stored as the API key in memory and in the saved config before
  // the whole map is passed on.
  if (const utils::Value* key = info.Find("X-Account")) {
    const std::string apiKey = utils::ToString(*key);
    {
      std::lock_guard lock(accountMu_);
      apiKey_ = apiKey;
    }
    options_.config->UpdateAndSave([&](config::MiningConfig& c) { c.ApiKey = apiKey; });
  }
  // Skipped when Facade() returns nothing.
  if (auto facade = Facade()) facade->SetProxyInfo(std::move(info));
}

base::Result Wrapper::AddPath(const entity::Params& args) {
  const std::string path = args.GetString("path");
  // Update only changes memory, and a duplicate path is appended too. SaveConfig then writes the
  // config after the miner has been told, and the miner's result is ignored.
  options_.config->Update([&](config::MiningConfig& c) { c.Path.push_back(path); });
  if (miner_) (void)miner_->AddPath(path);
  SaveConfig();
  return Done();
}

base::Result Wrapper::AddPlotPath(const entity::Params& args) {
  const std::string path = args.GetString("path");
  // An empty path is rejected first, then a path already in the config.
  if (path.empty()) return std::unexpected<base::Error>("路径不能为空");
  const auto config = options_.config->Load();
  if (std::ranges::find(config->Path, path) != config->Path.end()) return std::unexpected<base::Error>("路径已存在");
  // The miner is asked before the config changes, so a path it refuses is never saved. Without a
  // miner, the path is only saved.
  if (miner_) {
    if (auto added = miner_->AddPlotPath(args); !added) return std::unexpected(added.error());
  }
  options_.config->UpdateAndSave([&](config::MiningConfig& c) { c.Path.push_back(path); });
  return Done();
}

base::Result Wrapper::RemovePlotPath(const entity::Params& args) {
  if (miner_) {
    // A refusal from the miner returns before anything is saved.
    if (auto removed = miner_->RemovePlotPath(args); !removed) return std::unexpected(removed.error());
  }
  SaveConfig();
  return Done();
}

base::Result Wrapper::RemovePlotFile(const entity::Params& args) {
  if (miner_) {
    if (auto removed = miner_->RemovePlotFile(args); !removed) return std::unexpected(removed.error());
  }
  return Done();
}

base::Result Wrapper::MinerConfig(const entity::Params&) {
  return chain::GetMinerConfig(*options_.config->Load()).Json();
}

base::Result Wrapper::MinerStatus(const entity::Params&) {
  // With no miner, the status is an empty Params.
  return miner_ ? miner_->MinerStatus().Json() : entity::Params().Json();
}

std::vector<std::shared_ptr<base::Space>> Wrapper::GetAllSpaces() {
  return miner_ ? miner_->GetSpaces() : std::vector<std::shared_ptr<base::Space>>{};
}

std::shared_ptr<base::Miner> Wrapper::GetMiner() { return miner_; }

// Returns the plot files of the first space whose path matches exactly, and an empty list when
// none does.
std::vector<entity::PlotFile> Wrapper::GetSpaces(const std::string& path) {
  for (const auto& space : GetAllSpaces()) {
    if (space->GetPath() == path) return space->GetPlotFiles();
  }
  return {};
}

void Wrapper::Release() {
  if (miner_) miner_->ReleaseLock();
}

void Wrapper::SaveConfig() {
  // An update that changes nothing, used only for UpdateAndSave's write of the current config.
  options_.config->UpdateAndSave([](config::MiningConfig&) {});
}

}  // namespace client::miner
