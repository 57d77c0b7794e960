#include "program/profile_server.h"

#include <httplib.h>

#include <atomic>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

#include "utils/new_thread.h"

namespace client::program {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The fields of /proc/<task>/stat after the name in parentheses.
std::vector<std::string> StatFields(const std::string& stat) {
  std::vector<std::string> fields;
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return fields;
  std::istringstream rest(stat.substr(close + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

struct HostPort {
  std::string host;
  int port = 0;
};

// host:port, or :port for every interface.
std::optional<HostPort> ListenAddress(const std::string& address) {
  const std::size_t colon = address.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  HostPort listen{.host = address.substr(0, colon)};
  if (listen.host.empty()) listen.host = "0.0.0.0";
  const std::string_view port = std::string_view(address).substr(colon + 1);
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), listen.port);
  if (error != std::errc() || end != port.data() + port.size()) return std::nullopt;
  return listen;
}

}  // namespace

std::string ThreadsReport() {
  std::string report;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::string name = ReadFile(task.path() / "comm");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    const auto fields = StatFields(ReadFile(task.path() / "stat"));
    // state, then user and system time at fields 14 and 15 of the whole line.
    const std::string state = fields.empty() ? "?" : fields[0];
    const std::string user = fields.size() > 12 ? fields[11] : "?";
    const std::string system = fields.size() > 12 ? fields[12] : "?";
    report += task.path().filename().string() + " " + name + " " + state + " user=" + user + " system=" + system + "\n";
  }
  return report;
}

std::string MemoryReport() {
  std::istringstream status(ReadFile("/proc/self/status"));
  std::string report;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Vm") || line.starts_with("Rss") || line.starts_with("Threads")) report += line + '\n';
  }
  return report;
}

struct ProfileServerState {
  httplib::Server server;
  // Set once the thread is done listening: stopped, or failed to accept.
  std::atomic<bool> ended{false};
};

std::unique_ptr<ProfileServer> ProfileServer::Start(const std::string& address) {
  const auto listen = ListenAddress(address);
  if (!listen) return nullptr;
  auto state = std::make_unique<ProfileServerState>();
  httplib::Server& server = state->server;
  // A connection left idle, or a request sent slowly, holds the stop for no
  // longer than this.
  server.set_keep_alive_timeout(1);
  server.set_read_timeout(1, 0);
  const auto text = [](std::string (*report)()) {
    return [report](const httplib::Request&, httplib::Response& response) {
      response.set_content(report(), "text/plain; charset=utf-8");
    };
  };
  server.Get("/debug/threads", text(ThreadsReport));
  server.Get("/debug/memory", text(MemoryReport));
  if (!server.bind_to_port(listen->host, listen->port)) return nullptr;
  std::unique_ptr<ProfileServer> profile(new ProfileServer(std::move(state)));
  auto thread = utils::NewThread([state = profile->state_.get()] {
    state->server.listen_after_bind();
    state->ended = true;
  });
  if (!thread) return nullptr;
  profile->thread_ = std::move(*thread);
  return profile;
}

ProfileServer::ProfileServer(std::unique_ptr<ProfileServerState> state) : state_(std::move(state)) {}

// The server's stop takes effect only while it listens, which its thread
// begins with at once: until then there is nothing to stop.
ProfileServer::~ProfileServer() {
  if (!thread_.joinable()) return;
  while (!state_->server.is_running() && !state_->ended) std::this_thread::yield();
  state_->server.stop();
  thread_.join();
}

}  // namespace client::program
