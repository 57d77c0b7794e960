#pragma once
// Sizes as short texts in binary units ("1.50 KiB").

#include <cstdint>
#include <string>

namespace client::miner::util {

std::string ToShowCapacity(std::uint64_t size);

}  // namespace client::miner::util
