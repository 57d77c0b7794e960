/*
 * Turns a build's kernel description into the text that the start-of-mining log shows.
 */
#include "miner/chain/nock/embedded_kernel.h"

namespace client::miner::chain::nock {

std::string KernelText(const EmbeddedKernel& kernel) {
  // Size and hash are ignored in this case.
  if (kernel.standIn) return "stand-in (test answers, no real proofs)";
  return "built in, " + std::to_string(kernel.size) + " bytes, sha256 " + std::string(kernel.sha256);
}

}  // namespace client::miner::chain::nock
