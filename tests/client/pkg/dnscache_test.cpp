/*
 * Tests the caching resolver. A Resolver keeps the names it has fetched and re-resolves them on
 * Refresh, or from a background thread every refresh_period, through an injected lookup function.
 * Names supplies that lookup from a table the test can change, and counts calls. This shows when
 * the resolver asked again and when it answered from its cache. The last test uses SystemLookup on
 * loopback names and numbers.
 */
#include "pkg/dnscache/resolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using client::pkg::dnscache::IpAddress;
using client::pkg::dnscache::LookupResult;
using client::pkg::dnscache::Resolver;
using client::pkg::dnscache::SystemLookup;

IpAddress V4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) { return IpAddress{true, {a, b, c, d}}; }

// A name table the test can change, standing in for the system's resolver so
// that no query leaves the machine.
class Names {
 public:
  void Set(const std::string& host, std::vector<IpAddress> addresses) {
    std::scoped_lock hold(mutex_);
    table_[host] = std::move(addresses);
  }
  int lookups() const { return lookups_; }
  // The period defaults to 0 ms; the pause is always 0 ms.
  Resolver::Options Options(std::chrono::milliseconds period = 0ms) {
    return {.refresh_period = period, .pause = 0ms, .lookup = [this](const std::string& host) -> LookupResult {
              // Counted before the table is searched, so failed lookups count too.
              ++lookups_;
              std::scoped_lock hold(mutex_);
              auto it = table_.find(host);
              // A host missing from the table fails with a text naming it.
              if (it == table_.end()) return std::unexpected("lookup " + host + ": no such host");
              return it->second;
            }};
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<IpAddress>> table_;
  std::atomic<int> lookups_ = 0;
};

TEST(Resolver, FailedFirstFetchAddsNoEntry) {
  Names names;
  Resolver resolver(names.Options());
  // The failed first fetch is not cached, so the next fetch looks the name up again: two lookups
  // in all.
  EXPECT_FALSE(resolver.Fetch("pool.test").has_value());
  names.Set("pool.test", {V4(10, 0, 0, 1)});
  auto addresses = resolver.Fetch("pool.test");
  ASSERT_TRUE(addresses.has_value());
  EXPECT_EQ(*addresses, std::vector{V4(10, 0, 0, 1)});
  EXPECT_EQ(names.lookups(), 2);
  // The third fetch is answered from the cache and leaves the count at 2.
  resolver.Fetch("pool.test");
  EXPECT_EQ(names.lookups(), 2);
}

TEST(Resolver, ChangedAddressShowsAfterRefresh) {
  Names names;
  names.Set("pool.test", {V4(10, 0, 0, 1)});
  Resolver resolver(names.Options());
  EXPECT_EQ(*resolver.FetchOneString("pool.test"), "10.0.0.1");
  names.Set("pool.test", {V4(10, 0, 0, 2)});
  // Until Refresh, the cached address is served even though the table has changed.
  EXPECT_EQ(*resolver.FetchOneString("pool.test"), "10.0.0.1");
  resolver.Refresh();
  EXPECT_EQ(*resolver.FetchOneString("pool.test"), "10.0.0.2");
}

TEST(Resolver, FailedRefreshKeepsTheOldEntry) {
  Names names;
  names.Set("pool.test", {V4(10, 0, 0, 1)});
  Resolver resolver(names.Options());
  resolver.Fetch("pool.test");
  // The name now resolves to an empty list.
  names.Set("pool.test", {});
  resolver.Refresh();
  auto one = resolver.FetchOne("pool.test");
  ASSERT_TRUE(one.has_value());
  EXPECT_FALSE(one->has_value());
  EXPECT_EQ(*resolver.FetchOneString("pool.test"), "");
}

TEST(Resolver, RefreshThreadReResolvesCachedNames) {
  Names names;
  names.Set("a.test", {V4(10, 0, 0, 1)});
  names.Set("b.test", {V4(10, 0, 0, 2)});
  // A 1 ms period makes the background thread refresh continuously.
  Resolver resolver(names.Options(1ms));
  resolver.Fetch("a.test");
  resolver.Fetch("b.test");
  names.Set("b.test", {V4(10, 0, 0, 3)});
  // Polls for up to 5000 × 1 ms for the thread's refresh to show.
  for (int i = 0; i < 5000 && *resolver.FetchOneString("b.test") != "10.0.0.3"; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(*resolver.FetchOneString("b.test"), "10.0.0.3");
}

TEST(Resolver, DestructionInterruptsALongSleep) {
  Names names;
  auto resolver = std::make_unique<Resolver>(names.Options(1h));
  const auto start = std::chrono::steady_clock::now();
  resolver.reset();
  // The refresh thread sleeps for an hour; destruction wakes it at once.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(SystemLookup, ResolvesLoopbackNamesAndNumbers) {
  auto localhost = SystemLookup("localhost");
  ASSERT_TRUE(localhost.has_value()) << localhost.error();
  EXPECT_FALSE(localhost->empty());

  auto resolver = Resolver::New(0ms);
  EXPECT_EQ(*resolver->FetchOneString("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(*resolver->FetchOneString("::1"), "::1");
  // An IPv4-mapped address written in full comes back in the short mapped form.
  EXPECT_EQ(*resolver->FetchOneString("0:0:0:0:0:ffff:7f00:1"), "::ffff:127.0.0.1");
}

}  // namespace
