/*
 * Judges proof submissions under one mutex. SetCurrentJob switches the fresh job and forgets its
 * nonces. Judge decodes a Proof request and refuses it as stale or duplicate, or else accepts it.
 * Counts copies the tallies.
 */
#include "judge.h"

#include "entity/binary_message.h"
#include "message/nock/message.pb.h"

namespace test_pool {

void ProofJudge::SetCurrentJob(std::uint32_t jobId) {
  std::lock_guard hold(mu_);
  // Setting the same job again keeps its seen nonces, so a repeat still counts as a duplicate.
  if (currentJob_ == jobId) return;
  currentJob_ = jobId;
  // A proof for an earlier job is stale however often it comes.
  seenNonces_.clear();
}

std::optional<Verdict> ProofJudge::Judge(const std::vector<std::uint8_t>& enclosed) {
  auto reader = client::entity::BinaryMessage::Reader(enclosed);
  if (reader.ReadUInt() != service::Proof) return std::nullopt;
  nock::Submit::Request proof;
  if (!reader.ReadProtoMessage(proof)) return std::nullopt;
  std::lock_guard hold(mu_);
  if (currentJob_ != proof.job_id()) {
    ++counts_.stale;
    return Verdict{false, std::string(kStaleProof)};
  }
  if (!seenNonces_.insert(proof.nonce()).second) {
    ++counts_.duplicates;
    return Verdict{false, std::string(kDuplicateProof)};
  }
  ++counts_.accepted;
  return Verdict{true, ""};
}

ProofCounts ProofJudge::Counts() const {
  std::lock_guard hold(mu_);
  return counts_;
}

}  // namespace test_pool
