#include "miner/util/max_stdio.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace client::miner::util {
namespace {

constexpr rlim_t kWanted = 999999;

}  // namespace

rlimit PlanMaxStdio(rlimit current) {
  const rlim_t ceiling = current.rlim_max < kWanted ? current.rlim_max : kWanted;
  if (current.rlim_cur == RLIM_INFINITY || current.rlim_cur >= ceiling) return current;
  return {ceiling, current.rlim_max};
}

void SetMaxStdio() {
  rlimit current{};
  if (::getrlimit(RLIMIT_NOFILE, &current) != 0) {
    std::fprintf(stderr, "Error Getting Rlimit %s\n", std::generic_category().message(errno).c_str());
    return;
  }
  // Only a privileged process may raise its hard limit; the others keep it
  // and raise the soft limit as far as it allows.
  if (current.rlim_max < kWanted) {
    const rlimit raised{kWanted, kWanted};
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return;
  }
  const rlimit wanted = PlanMaxStdio(current);
  ::setrlimit(RLIMIT_NOFILE, &wanted);
}

}  // namespace client::miner::util
