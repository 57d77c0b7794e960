#include "miner/util/max_stdio.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace client::miner::util {

rlimit PlanMaxStdio(rlimit current) {
  constexpr rlim_t kWanted = 999999;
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
  const rlimit wanted = PlanMaxStdio(current);
  ::setrlimit(RLIMIT_NOFILE, &wanted);
}

}  // namespace client::miner::util
