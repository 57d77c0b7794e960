#pragma once
// A program run as a child process: arguments, working directory and extra
// environment in; standard output and error into files; signals and the exit
// status out.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/loopback_listener.h"

namespace test_support {

inline const std::filesystem::path kMinerProgram = NOCK_BINARY_DIR "/client/miner";
inline const std::filesystem::path kLineListProgram = NOCK_BINARY_DIR "/tools/line-list/line-list";

// Every address but loopback goes to a closed loopback port, so nothing the
// program tries leaves the machine.
inline std::map<std::string, std::string> LoopbackOnly() {
  const std::string closed = "http://127.0.0.1:9";
  return {{"HTTP_PROXY", closed}, {"HTTPS_PROXY", closed}, {"ALL_PROXY", closed}, {"NO_PROXY", "127.0.0.1"}};
}

// A loopback port that was free a moment ago, for a program to bind, picked
// at random below the kernel's ephemeral range: servers bound to port 0 and
// outgoing connections never get one there, so only another such pick can
// take it first. Where that range leaves too little below it, any free port.
inline int FreePort() {
  constexpr int kLowest = 10000;
  int ephemeral = 0;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeral;
  if (ephemeral <= kLowest) {
    const LoopbackListener listener = ListenOnLoopback(1);
    ::close(listener.fd);
    return listener.port;
  }
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> ports(kLowest, ephemeral - 1);
  while (true) {
    const int port = ports(random);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = LoopbackAddress(port);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (bound) return port;
  }
}

class Subprocess {
 public:
  // Output goes to <outputs>.out and <outputs>.err.
  Subprocess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::filesystem::path& directory, const std::map<std::string, std::string>& environment,
             const std::filesystem::path& outputs)
      : out_(outputs.string() + ".out"), err_(outputs.string() + ".err") {
    pid_ = ::fork();
    if (pid_ != 0) return;
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // As a terminal starts a program, whatever the test's runner ignores.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    if (::chdir(directory.c_str()) != 0 || !std::freopen(out_.c_str(), "w", stdout) ||
        !std::freopen(err_.c_str(), "w", stderr)) {
      ::_exit(127);
    }
    // The test's own sockets stay with the test: a pool the test closes must
    // not go on listening in the child.
    ::close_range(3, ~0U, 0);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ~Subprocess() {
    if (!status_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;

  void Signal(int signal) const { ::kill(pid_, signal); }
  pid_t Pid() const { return pid_; }

  // The exit status (128 + signal for a killed child); -1 when it is still
  // running after `limit`.
  int Wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    if (status_) return *status_;
    const auto end = std::chrono::steady_clock::now() + limit;
    int raw = 0;
    while (::waitpid(pid_, &raw, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return *status_;
  }

  std::string Out() const { return Read(out_); }
  std::string Err() const { return Read(err_); }

  // Polls standard output until it holds `text`.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Out().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string out_;
  std::string err_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};


}  // namespace test_support
