#include "program/profile_server.h"

#include <httplib.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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

void StartProfileServer(const std::string& address) {
  const std::size_t colon = address.rfind(':');
  if (colon == std::string::npos) return;
  std::string host = address.substr(0, colon);
  if (host.empty()) host = "0.0.0.0";
  const std::string portText = address.substr(colon + 1);
  int port = 0;
  const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (error != std::errc() || end != portText.data() + portText.size()) return;
  std::thread([host, port] {
    httplib::Server server;
    const auto text = [](std::string (*report)()) {
      return [report](const httplib::Request&, httplib::Response& response) {
        response.set_content(report(), "text/plain; charset=utf-8");
      };
    };
    server.Get("/debug/threads", text(ThreadsReport));
    server.Get("/debug/memory", text(MemoryReport));
    server.listen(host, port);
  }).detach();
}

}  // namespace client::program
