#pragma once
// Standard output sent to a file for the life of the object, so that a test
// can wait for a log line while the code under test goes on writing. After a
// failure the captured text (failure messages included) is shown.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace test_support {

class StdoutFile {
 public:
  StdoutFile() {
    std::fflush(stdout);
    fd_ = ::mkstemp(path_.data());
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(fd_, STDOUT_FILENO);
  }
  ~StdoutFile() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    if (::testing::Test::HasFailure()) std::fputs(Text().c_str(), stdout);
    ::close(saved_);
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  StdoutFile(const StdoutFile&) = delete;
  StdoutFile& operator=(const StdoutFile&) = delete;

  // Everything written so far.
  std::string Text() const {
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
      if (n <= 0) return text;
      text.append(buffer, static_cast<std::size_t>(n));
      at += n;
    }
  }

  // Whether the text written comes to satisfy `done` within a generous
  // deadline: for lines written by another thread.
  bool WaitUntil(const std::function<bool(const std::string&)>& done) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done(Text())) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  std::string path_ = "/tmp/nock_stdout_XXXXXX";
  int fd_ = -1;
  int saved_ = -1;
};

}  // namespace test_support
