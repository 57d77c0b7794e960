/*
 * Resolves host names through getaddrinfo and keeps each name's address list in a map guarded by a
 * shared mutex. Fetch reads the map under a shared lock and falls back to Lookup on a miss. Lookup
 * runs the configured lookup function without the lock, then stores a successful list under an
 * exclusive lock. When the refresh period is positive, a background thread alternates between
 * sleeping one period and a refresh pass that re-runs Lookup over a snapshot of the cached names.
 * Sleep waits on a condition variable that nothing notifies, so only its time-out or a stop
 * request ends it.
 */
#include "pkg/dnscache/resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace client::pkg::dnscache {
namespace {

constexpr std::size_t kInitialNames = 64;

// Copies the raw network-order address out of one getaddrinfo entry. Entries of other families, or
// whose address is shorter than that family's socket structure, yield nothing, and the caller
// skips them.
std::optional<IpAddress> AddressOf(const addrinfo& info) {
  IpAddress address;
  if (info.ai_family == AF_INET && info.ai_addrlen >= sizeof(sockaddr_in)) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(info.ai_addr);
    std::memcpy(address.bytes.data(), &v4->sin_addr, 4);
    return address;
  }
  if (info.ai_family == AF_INET6 && info.ai_addrlen >= sizeof(sockaddr_in6)) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(info.ai_addr);
    address.v4 = false;
    std::memcpy(address.bytes.data(), &v6->sin6_addr, 16);
    return address;
  }
  return std::nullopt;
}

}  // namespace

std::string IpAddress::ToString() const {
  char text[INET6_ADDRSTRLEN] = {};
  // An address inet_ntop cannot format yields the empty string rather than an error.
  if (inet_ntop(v4 ? AF_INET : AF_INET6, bytes.data(), text, sizeof text) == nullptr) return {};
  return text;
}

LookupResult SystemLookup(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
  addrinfo* list = nullptr;
  if (int error = getaddrinfo(host.c_str(), nullptr, &hints, &list); error != 0) {
    return std::unexpected("lookup " + host + ": " + gai_strerror(error));
  }
  std::vector<IpAddress> addresses;
  for (const addrinfo* info = list; info != nullptr; info = info->ai_next) {
    auto address = AddressOf(*info);
    // The linear find keeps the first occurrence of each address, so the resolver's order survives
    // while repeats are dropped.
    if (address && std::ranges::find(addresses, *address) == addresses.end()) addresses.push_back(*address);
  }
  freeaddrinfo(list);
  return addresses;
}

std::unique_ptr<Resolver> Resolver::New(std::chrono::milliseconds refresh_period) {
  return std::make_unique<Resolver>(Options{.refresh_period = refresh_period});
}

Resolver::Resolver(Options options) : options_(std::move(options)) {
  cache_.reserve(kInitialNames);
  // A period of zero or less starts no thread, so entries change only through explicit Lookup or
  // Refresh calls.
  if (options_.refresh_period.count() <= 0) return;
  refresher_ = std::jthread([this](std::stop_token stop) {
    while (Sleep(stop, options_.refresh_period)) Refresh(stop);
  });
}

LookupResult Resolver::Fetch(const std::string& host) {
  {
    std::shared_lock reading(lock_);
    if (auto it = cache_.find(host); it != cache_.end()) return it->second;
  }
  // A miss is resolved outside the read lock. Two callers missing the same name at once each
  // resolve it, and the later store wins.
  return Lookup(host);
}

std::expected<std::optional<IpAddress>, std::string> Resolver::FetchOne(const std::string& host) {
  auto addresses = Fetch(host);
  if (!addresses) return std::unexpected(addresses.error());
  if (addresses->empty()) return std::nullopt;
  return addresses->front();
}

std::expected<std::string, std::string> Resolver::FetchOneString(const std::string& host) {
  auto address = FetchOne(host);
  if (!address) return std::unexpected(address.error());
  return *address ? (*address)->ToString() : std::string();
}

LookupResult Resolver::Lookup(const std::string& host) {
  LookupResult addresses = options_.lookup(host);
  if (!addresses) return addresses;
  std::unique_lock writing(lock_);
  cache_.insert_or_assign(host, *addresses);
  return addresses;
}

void Resolver::Refresh() { Refresh(std::stop_token()); }

void Resolver::Refresh(std::stop_token stop) {
  std::vector<std::string> hosts;
  {
    std::shared_lock reading(lock_);
    // The names are copied under the shared lock so that every lookup of the pass runs unlocked;
    // names cached after the copy wait for the next pass.
    hosts.reserve(cache_.size());
    for (const auto& entry : cache_) hosts.push_back(entry.first);
  }
  for (const std::string& host : hosts) {
    (void)Lookup(host);
    // The pause follows every lookup, the last included: with three names and the default 2000 ms
    // pause, a pass lasts at least 6 s before the next period starts. The public overload's
    // default token can never be stopped, so there Sleep only delays.
    if (!Sleep(stop, options_.pause)) return;
  }
}

bool Resolver::Sleep(std::stop_token stop, std::chrono::milliseconds duration) {
  std::unique_lock waiting(sleep_mutex_);
  // The predicate is always false, so wait_for returns only when the duration runs out or a stop
  // is requested on the token.
  sleep_.wait_for(waiting, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace client::pkg::dnscache
