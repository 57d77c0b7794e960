#pragma once
// Coin codes of the pool protocol: the code that binary requests carry and
// that a job record names as its chain.

#include <cstdint>

namespace client::constDef {

using CoinName = std::int32_t;

inline constexpr CoinName kNock = 18;

}  // namespace client::constDef
