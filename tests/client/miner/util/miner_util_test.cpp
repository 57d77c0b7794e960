/*
 * Tests small host helpers: byte counts in binary units, an MD5 hex digest over two byte spans,
 * the local address found for a host:port, and the open-file limit that PlanMaxStdio plans and
 * SetMaxStdio applies.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <limits>

#include "miner/util/local_ip.h"
#include "miner/util/max_stdio.h"
#include "miner/util/md5_byte.h"
#include "miner/util/show_capacity.h"

namespace client::miner::util {
namespace {

TEST(ToShowCapacity, PicksTheLargestUnitThatFits) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.00 KiB"},
      {1536, "1.50 KiB"},
      {std::uint64_t{1} << 20, "1.00 MiB"},
      {(std::uint64_t{1} << 30) * 3 / 2, "1.50 GiB"},
      {std::uint64_t{1} << 40, "1.00 TiB"},
      {std::numeric_limits<std::uint64_t>::max(), "16384.00 PiB"},
  };
  // Units step by 1024 with two decimals, counts below 1024 print whole, and the largest uint64
  // shows PiB is the top unit.
  for (const auto& [size, text] : cases) EXPECT_EQ(ToShowCapacity(size), text) << size;
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Md5Byte, DigestsTheConcatenation) {
  EXPECT_EQ(Md5Byte({}, {}), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Byte(Bytes("message "), Bytes("digest")), "f96b697d7cb7938d525a2f31aaf161d0");
  // Moving the split point between the spans leaves the digest unchanged, so only the
  // concatenation counts.
  EXPECT_EQ(Md5Byte(Bytes("message"), Bytes(" digest")), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(GetLocalIP, ReportsTheSourceAddressTowardsTheProbe) {
  EXPECT_EQ(GetLocalIP("127.0.0.1:80"), "127.0.0.1");
  EXPECT_FALSE(GetLocalIP("not-an-address:80").has_value());
  // An unparsable host, or no port at all, gives an empty result.
  EXPECT_FALSE(GetLocalIP("127.0.0.1").has_value());
}

TEST(SetMaxStdio, RaisesTheSoftLimitAndNeverLowersAnything) {
  struct Case {
    rlim_t soft, hard, wantSoft;
  };
  // Soft rises to hard but not past 999999, unless it is already higher (the 1048576 row); hard
  // always stays as given.
  const Case cases[] = {
      {1024, 4096, 4096},
      {1024, 1048576, 999999},
      {1024, RLIM_INFINITY, 999999},
      {1048576, 1048576, 1048576},
      {RLIM_INFINITY, RLIM_INFINITY, RLIM_INFINITY},
  };
  for (const auto& c : cases) {
    const rlimit plan = PlanMaxStdio({c.soft, c.hard});
    EXPECT_EQ(plan.rlim_cur, c.wantSoft) << c.soft << "/" << c.hard;
    EXPECT_EQ(plan.rlim_max, c.hard);
  }
}

// In a child process, so that lowering the hard limit for the test leaves
// this one alone.
TEST(SetMaxStdio, RaisesTheHardLimitOnlyWithTheRightToDoSo) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit low{1024, 4096};
    // Exit 2 marks a setup failure, 1 a wrong result, 0 a pass; _exit skips the child's exit
    // handlers and stdio flush.
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(2);
    // Whether this process may raise its hard limit at all.
    const rlimit probe{1024, 4097};
    const bool privileged = ::setrlimit(RLIMIT_NOFILE, &probe) == 0;
    // Back to 1024/4096, so SetMaxStdio starts from the same limits whether or not the probe
    // raised them.
    if (privileged) ::setrlimit(RLIMIT_NOFILE, &low);
    SetMaxStdio();
    rlimit after{};
    if (::getrlimit(RLIMIT_NOFILE, &after) != 0) ::_exit(2);
    const rlimit want = privileged ? rlimit{999999, 999999} : rlimit{4096, 4096};
    ::_exit(after.rlim_cur == want.rlim_cur && after.rlim_max == want.rlim_max ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace client::miner::util
