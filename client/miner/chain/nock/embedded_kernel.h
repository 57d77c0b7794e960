#pragma once
// The kernel that the engine library of this build embeds, as the build saw
// it: the stand-in, which answers test modes and proves nothing, or a kernel
// jam given to the build. The banner and the start of mining name it, so
// that a run with the stand-in cannot pass for real mining.

#include <cstdint>
#include <string>
#include <string_view>

namespace client::miner::chain::nock {

struct EmbeddedKernel {
  bool standIn = true;
  std::uint64_t size = 0;   // bytes of the jam; 0 for the stand-in
  std::string_view sha256;  // of the jam, lower-case hex; empty for the stand-in
};

// The kernel of this build.
const EmbeddedKernel& BuiltInKernel();

// "stand-in (test answers, no real proofs)", or "built in, <size> bytes,
// sha256 <hex>".
std::string KernelText(const EmbeddedKernel& kernel);

}  // namespace client::miner::chain::nock
