#pragma once
// A cache of host-name lookups. The first query of a name resolves it and keeps
// its addresses; later queries are answered from the cache, and a background
// thread re-resolves every cached name periodically. Entries are replaced,
// never removed or expired.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace client::pkg::dnscache {

struct IpAddress {
  bool v4 = true;
  std::array<std::uint8_t, 16> bytes{};  // the first 4 for IPv4

  // Dotted decimal for IPv4, compressed hexadecimal for IPv6.
  std::string ToString() const;
  bool operator==(const IpAddress&) const = default;
};

using LookupResult = std::expected<std::vector<IpAddress>, std::string>;
using LookupFunction = std::function<LookupResult(const std::string& host)>;

// Every IPv4 and IPv6 address of the host through the system's resolver, in
// the order it gives them, without repeats.
LookupResult SystemLookup(const std::string& host);

class Resolver {
 public:
  struct Options {
    std::chrono::milliseconds refresh_period{0};  // 0 or less: no refresh thread
    std::chrono::milliseconds pause{2000};        // after each lookup of a refresh pass
    LookupFunction lookup = SystemLookup;
  };

  // A resolver on the system's resolver.
  static std::unique_ptr<Resolver> New(std::chrono::milliseconds refresh_period);
  explicit Resolver(Options options);
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  LookupResult Fetch(const std::string& host);
  // The first address, or none for an empty list.
  std::expected<std::optional<IpAddress>, std::string> FetchOne(const std::string& host);
  // The first address as text, or "" for an empty list.
  std::expected<std::string, std::string> FetchOneString(const std::string& host);
  // Resolves now and stores the result; a failure leaves the cache unchanged.
  LookupResult Lookup(const std::string& host);
  // Re-resolves every cached name once, pausing after each; a failure keeps
  // the old entry.
  void Refresh();

 private:
  void Refresh(std::stop_token stop);
  // False when stopped before the time was up.
  bool Sleep(std::stop_token stop, std::chrono::milliseconds duration);

  const Options options_;
  std::shared_mutex lock_;  // guards cache_; never held while resolving
  std::unordered_map<std::string, std::vector<IpAddress>> cache_;
  std::mutex sleep_mutex_;
  std::condition_variable_any sleep_;
  // Last, so that destruction first stops it (interrupting its sleep) and
  // joins it before anything it uses goes away.
  std::jthread refresher_;
};

}  // namespace client::pkg::dnscache
